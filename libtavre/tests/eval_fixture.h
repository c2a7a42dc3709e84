// A fake model library for white-box tests of the evaluation protocol, the model map
// queries and post data: a table of fake instances in an initialised session, bound to
// one call vector whose entries answer from each instance's settings and log their calls.
#ifndef TAVRE_EVAL_FIXTURE_H
#define TAVRE_EVAL_FIXTURE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Flags.h"
#include "Model.h"
#include "Session.h"
#include "spine_fixture.h"
#include "tvk.h"

namespace eval_test {

using spine_test::Drain;
using spine_test::DrainCodes;
using spine_test::Message;
using spine_test::ReadFile;

// One fake instance.  The model data of an instance is its record here, whose first word
// is the model id.
struct FakeInstance {
    uint32_t Id = 0;
    // Model map: rows of "Port", and per row of "Window" its rank and array size.
    uint32_t PortCount = 4;
    std::vector<uint32_t> WindowRank{0, 1};
    std::vector<uint32_t> WindowSize{0, 4};
    // The "vxmInstanceId" attribute (row 3 of "Attribute"; none when HasInstanceId is
    // false, a null text when InstanceId is null) and the Model table's ModelType.
    bool HasInstanceId = true;
    const char *InstanceId = "NONE";
    uint32_t ModelType = 1;
    uint32_t TimeWords = 1;
    int32_t MaxSimTimeUnit = -12;
    uint32_t ConstraintMode = 1;
    // What every evaluation defines: it registers these arrays (null when empty) and
    // reports their sizes, or the ...Count below where it is not -1.
    std::vector<uint32_t> OutPort{0}, OutValue{1}, OutHigh{0}, OutLow{1}, OutType{0};
    std::vector<uint32_t> WakeHigh, WakeLow;
    std::vector<uint32_t> WinIndex, WinArray;
    int OutputCount = -1, WakeupCount = -1, WindowCount = -1;
    // Entry rows (TVK_ROW_...) that fail: they write nonsense into every result (the
    // evaluations leave their counts alone) and return 0.
    std::set<uint32_t> Failing;
    // Runs inside tvk_Model_PostData.
    std::function<void(FakeInstance &)> DuringPost;
};

// Instances 0 .. Count-1, in use, in State, of an application of type Type.
class FakeLibrary {
public:
    explicit FakeLibrary(uint32_t Count, uint32_t State = kModelEvaluated, uint32_t Type = TVX_APP_LOGIC);
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary &) = delete;
    FakeLibrary &operator=(const FakeLibrary &) = delete;

    FakeInstance &operator[](uint32_t Id) { return *Instances_[Id]; }
    ModelRecord &Record(uint32_t Id) { return tvxi_Models.Records[Id]; }
    // Takes the record out of use; Reuse puts it back for a fresh instance.
    void Release(uint32_t Id);
    FakeInstance &Reuse(uint32_t Id);

    // Every entry call, oldest first: "<entry> <id>" and the arguments that matter.
    std::vector<std::string> Log;
    void ClearLog() { Log.clear(); }

    static FakeLibrary &Current() { return *Current_; }

private:
    void Fill(uint32_t Id, uint32_t State);

    static FakeLibrary *Current_;
    std::vector<std::unique_ptr<FakeInstance>> Instances_;
    std::vector<ModelRecord> Records_;
    std::vector<ModelLoop> Events_;
    EntryVector Vector_{};
};

} // namespace eval_test

#endif
