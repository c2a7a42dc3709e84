/*
 * kt51_library.h - kt51 reached through the session library, as a host reaches it.
 *
 * Kt51Library lays out a library tree under the working directory (KVL_HOME with bin,
 * data, doc, lib, models, lib/x86_linux.lib and lib/bin; data/x86_linux.kvl naming kt51;
 * models/kt51/x86_linux/kt5101000.mdl naming kt51.so and vx_kt5101000, and the built
 * kt51.so copied beside it), points KVL_HOME at it and binds libtavre.so by name.
 * LibraryModel is one kt51 instance driven through the tvx_ calls, for the tests' host
 * (kt51_host.h): the same host and golden traces serve for the model entries called
 * directly and for the session library.
 */
#ifndef KT51_TESTS_KT51_LIBRARY_H
#define KT51_TESTS_KT51_LIBRARY_H

#include "kt51_host.h"
#include "library_tree.h"
#include "tavre_host.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kt51host {

class Kt51Library {
public:
    Kt51Library();

    const tvx_EntryTable &tvx() const { return host_.Table(); }
    const tavre_test::LibraryTree &tree() const { return tree_; }
    /* models/kt51, where the model's own data files (SDF maps) live. */
    const std::string &modelDir() const { return modelDir_; }

    /* Begins a session of `type` and drains what Begin queues. */
    void begin(uint32_t type = TVX_APP_LOGIC);
    /* tvx_Session_CreateModel("kt51"); the id, TVX_MODEL_NONE when refused. */
    uint32_t create();

    /* Drains the session's queue into the per-model lists. */
    void drain();
    /* The messages of model `id` since the last call, as "Severity: text" with the text
     * on one line ("\n" inside). */
    std::vector<std::string> messagesOf(uint32_t id);
    /* Every drained message of no model (or of a model id no longer asked for), in full. */
    std::vector<tavre_test::DrainedMessage> takeSessionMessages();

private:
    tavre_test::LibraryTree tree_;
    std::string modelDir_;
    tavre_test::Host host_;
    std::map<uint32_t, std::vector<std::string>> byModel_;
    std::vector<tavre_test::DrainedMessage> session_;
};

/* Attributes to set by name between creation and initialisation. */
using NamedAttributes = std::vector<std::pair<std::string, std::string>>;

class LibraryModel : public Kt51Model {
public:
    /* Creates an instance, sets `attributes`, initialises it, sets the time unit and turns
     * monitoring of ACC and PC on.  ok() tells whether every step went without a message
     * of severity Error or worse. */
    LibraryModel(Kt51Library &library, int32_t unit, const NamedAttributes &attributes = {});
    /* Adopts an instance with this id (one that tvx_Model_Restore made). */
    LibraryModel(Kt51Library &library, uint32_t id);
    ~LibraryModel() override;
    LibraryModel(const LibraryModel &) = delete;
    LibraryModel &operator=(const LibraryModel &) = delete;

    bool ok() const { return ok_; }
    uint32_t id() const { return id_; }
    /* tvx_Model_Release now (the destructor does it otherwise). */
    void release();

    void setPorts(const std::vector<std::pair<uint32_t, uint32_t>> &changes) override;
    Reported evaluate(uint64_t time, bool dc) override;
    std::vector<uint32_t> window(uint32_t window, uint32_t arrayIndex) override;
    std::vector<std::string> messages() override;

private:
    /* Drains; false when a message of severity Error or worse came for this model. */
    bool clean();

    Kt51Library &lib_;
    uint32_t id_ = TVX_MODEL_NONE;
    bool ok_ = true;
    std::vector<std::string> pending_; /* drained while checking, not yet handed out */
};

/* A golden trace of the kt51 program (goldenTrace) as a host of the session library sees
 * it.  The vendor note is sent while the model is still being created, so the message
 * service puts the model's name in front of it ("Note: Model kt51: Model Vendor: ...");
 * every other line is the same. */
std::string libraryGoldenTrace(const std::string &dir, int32_t unit);

/* Drained messages as "code: text", one after another; "" for none. */
std::string sessionTexts(const std::vector<tavre_test::DrainedMessage> &messages);

} // namespace kt51host

#endif /* KT51_TESTS_KT51_LIBRARY_H */
