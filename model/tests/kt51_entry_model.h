/*
 * kt51_entry_model.h - kt51 instances reached through the model entries that the template
 * entry hands back, with the fake services standing in for the session library: the way
 * the session library will drive them, without it.
 */
#ifndef KT51_TESTS_KT51_ENTRY_MODEL_H
#define KT51_TESTS_KT51_ENTRY_MODEL_H

#include "kt51_host.h"
#include "tvk.h"

#include <string>
#include <utility>
#include <vector>

namespace kt51host {

/* The entries of one binding, by their types. */
struct Kt51Entries {
#define KT51_ENTRY_MEMBER(row, name, params) name##_fn name = nullptr;
    TVK_ENTRY_LIST(KT51_ENTRY_MEMBER)
#undef KT51_ENTRY_MEMBER
    void *templateData = nullptr;
};

/* Binds kt51 through its template entry (tvk_vx) with the fake service getter; the
 * entries kt51 does not offer stay null.  Returns false when the binding is refused. */
bool bindKt51(Kt51Entries &entries, uint32_t modelId = 1, uint32_t applicationType = TVX_APP_LOGIC);
/* The same through another copy's template entry (one of a kt51.so loaded by the test). */
bool bindKt51Entry(tvk_TemplateEntry_fn templateEntry, Kt51Entries &entries, uint32_t modelId = 1,
                   uint32_t applicationType = TVX_APP_LOGIC);

/* Save sets copied, as the session library copies them into its block. */
struct SaveSets {
    std::vector<std::vector<uint8_t>> data;
    std::vector<bool> present;

    uint32_t count() const { return uint32_t(data.size()); }
    std::vector<const void *> pointers() const;
    std::vector<uint32_t> sizes() const;
    bool operator==(const SaveSets &other) const { return data == other.data && present == other.present; }
};

/* The save sets that tvk_Model_Save hands out for the instance now; none when it fails. */
SaveSets saveSetsOf(const Kt51Entries &entries, void *modelData);

/* Attributes to set between creation and initialisation: index, text. */
using Attributes = std::vector<std::pair<uint32_t, std::string>>;

class EntryModel : public Kt51Model {
public:
    /* Creates the instance, sets `attributes`, initialises it, sets the time unit and
     * turns monitoring of ACC and PC on.  ok() tells whether every step succeeded. */
    EntryModel(const Kt51Entries &entries, uint32_t modelId, bool firstInstance, int32_t unit,
               const Attributes &attributes = {});
    /* Adopts an instance that tvk_Model_Restore made. */
    EntryModel(const Kt51Entries &entries, uint32_t modelId, void *modelData);
    ~EntryModel() override;
    EntryModel(const EntryModel &) = delete;
    EntryModel &operator=(const EntryModel &) = delete;

    bool ok() const { return ok_; }
    void *data() const { return data_; }
    uint32_t id() const { return id_; }
    /* Releases the instance now (the destructor does it otherwise). */
    void release();

    void setPorts(const std::vector<std::pair<uint32_t, uint32_t>> &changes) override;
    Reported evaluate(uint64_t time, bool dc) override;
    std::vector<uint32_t> window(uint32_t window, uint32_t arrayIndex) override;
    std::vector<std::string> messages() override;

private:
    const Kt51Entries &e_;
    uint32_t id_;
    void *data_ = nullptr;
    bool ok_ = true;
    size_t seen_ = 0; /* messages of the fake services looked at */
};

/* The messages sent under `key` from index `from` of the fake services' record on, as
 * "Severity: text"; `from` moves past everything looked at. */
std::vector<std::string> messagesOf(uint32_t key, size_t &from);

} // namespace kt51host

#endif /* KT51_TESTS_KT51_ENTRY_MODEL_H */
