// Fake model and template tables for white-box tests of the service getter, the event
// services and the entry binding, and a drain of the message queue that keeps every field.
#ifndef TAVRE_BINDING_FIXTURE_H
#define TAVRE_BINDING_FIXTURE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Flags.h"
#include "Model.h"
#include "Session.h"
#include "Template.h"
#include "tvx.h"

namespace binding_test {

struct Queued {
    uint32_t Severity;
    uint32_t Type;
    uint32_t Code;
    uint32_t Format;
    uint32_t Model;
    std::string Text; // every line followed by "\n"
};

// Reads and releases every queued message, oldest first.
inline std::vector<Queued> Drain()
{
    std::vector<Queued> out;
    while (tvx_Session_GetMessageStatus()) {
        Queued m{tvx_Message_GetSeverity(), tvx_Message_GetType(), tvx_Message_GetCode(),
                 tvx_Message_GetFormat(), tvx_Message_GetModel(), {}};
        uint32_t count = 0;
        const char **lines = nullptr;
        tvx_Message_GetText(&count, &lines);
        for (uint32_t i = 0; i < count; ++i)
            m.Text += std::string(lines[i]) + "\n";
        tvx_Message_Release();
        out.push_back(std::move(m));
    }
    return out;
}

inline std::vector<uint32_t> DrainCodes()
{
    std::vector<uint32_t> codes;
    for (const Queued &m : Drain())
        codes.push_back(m.Code);
    return codes;
}

// A model table and a template table whose records the test owns.  Every model record
// starts free; every template is usable, named "FAKE" (logical names "fake_logical"),
// with vectors of its own.
class Tables {
public:
    explicit Tables(uint32_t Models = 4, uint32_t Templates = 2)
        : Models_(Models), Templates_(Templates), Vectors_(new EntryVector[2 * Templates]())
    {
        for (uint32_t id = 0; id < Models; ++id)
            Free(id);
        for (uint32_t t = 0; t < Templates; ++t) {
            TemplateRecord &tpl = Templates_[t];
            tpl.Index = t;
            tpl.PhysicalName = "FAKE";
            tpl.EntrySymbol = const_cast<char *>("vx_fake01000");
            tpl.LastLoggedModel = TVX_MODEL_NONE;
            tpl.CallVector = &Vectors_[2 * t];
            tpl.RawEntries = &Vectors_[2 * t + 1];
        }
        Install();
        tvxi_Session.State = kSessionBegun;
        tvxi_Session.ApplicationType = TVX_APP_LOGIC;
    }
    ~Tables()
    {
        tvxi_Models = ModelTable{};
        tvxi_Templates = TemplateTable{};
        tvxi_Model_RenewLoops();
    }
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;

    // Puts model Id in use as a model of template Template, sharing its vectors.
    void Use(uint32_t Id, uint32_t Template = 0)
    {
        ModelRecord &m = Models_[Id];
        m = ModelRecord{};
        m.Loop = EventsOf(Id);
        m.Id = Id;
        m.Template = Template;
        m.LogicalName = "fake_logical";
        m.Parent = m.FirstChild = TVX_MODEL_NONE;
        m.TimeWords = 1;
        m.CallVector = Templates_[Template].CallVector;
        m.RawEntries = Templates_[Template].RawEntries;
    }
    void Free(uint32_t Id)
    {
        Models_[Id].Id = TVX_MODEL_NONE;
        Models_[Id].Loop = EventsOf(Id);
        tvxi_Model_RenewLoops();
    }

    ModelRecord &Model(uint32_t Id) { return tvxi_Models.Records[Id]; }
    TemplateRecord &Template(uint32_t T) { return tvxi_Templates.Records[T]; }

    // Moves both tables to new storage, as growth does while a model entry runs; the old
    // storage is freed, so a stale record pointer is caught by the address sanitizer.
    void Move(uint32_t ExtraModels, uint32_t ExtraTemplates)
    {
        std::vector<ModelRecord> models(Models_);
        models.resize(Models_.size() + ExtraModels);
        std::vector<TemplateRecord> templates(Templates_);
        templates.resize(Templates_.size() + ExtraTemplates);
        const size_t old = Models_.size();
        Models_.swap(models);
        Templates_.swap(templates);
        for (size_t id = old; id < Models_.size(); ++id)
            Free(static_cast<uint32_t>(id));
        Install();
    }

private:
    void Install()
    {
        tvxi_Models.Capacity = static_cast<uint32_t>(Models_.size());
        tvxi_Models.Records = Models_.data();
        tvxi_Templates.Capacity = tvxi_Templates.Count = static_cast<uint32_t>(Templates_.size());
        tvxi_Templates.Records = Templates_.data();
        tvxi_Model_RenewLoops();
    }

    // Each record's event lists, which stay where they are when the records move.
    ModelLoop *EventsOf(uint32_t Id)
    {
        while (Events_.size() <= Id)
            Events_.emplace_back();
        return &Events_[Id];
    }

    std::vector<ModelRecord> Models_;
    std::deque<ModelLoop> Events_;
    std::vector<TemplateRecord> Templates_;
    std::unique_ptr<EntryVector[]> Vectors_;
};

} // namespace binding_test

#endif
