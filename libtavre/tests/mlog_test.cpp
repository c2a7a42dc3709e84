// The model stimulus log: its file and first line, the switch a model turns with
// txvr_MLog_Ctl, the "I" lines that attribute records to models, the records of
// evaluations and port values with the failure mark, and the failures of the file.

#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Command.h"
#include "VxTrace.h"
#include "vxtrace_fixture.h"

using namespace vxtrace_test;

namespace {

const char kLogName[] = "mlog.log";

int Ctl(uint32_t Model, uint32_t Command, FILE **File = nullptr) { return txvr_MLog_Ctl(Model, Command, File); }

// Event arrays registered for a model, as its evaluations fill them.
struct Events {
    uint32_t Port[2] = {3, 12}, Value[2] = {1, 6}, OutHigh[2] = {0, 1}, OutLow[2] = {15, 2}, Type[2] = {};
    uint32_t WakeHigh[2] = {2, 0}, WakeLow[2] = {7, 7};
    uint32_t Window[2] = {4, 5}, Index[2] = {0, 9};

    void Register(ModelRecord &Model)
    {
        Model.Loop->Outputs = {Port, Value, OutHigh, OutLow, Type};
        Model.Loop->Wakeups = {WakeHigh, WakeLow};
        Model.Loop->Windows = {Window, Index};
    }
};

void Evaluation(uint32_t Model, bool DC, uint32_t High, uint32_t Low, uint32_t Outputs, uint32_t Wakeups,
                uint32_t Windows, uint32_t Result)
{
    if (tvxi_MLog_StartRecord(Model))
        tvxi_MLog_WriteEvaluation(Model, DC, High, Low, Outputs, Wakeups, Windows, Result);
}

} // namespace

// A session of two models of one template with logging on: the first line, an I line at
// every change of model, the evaluation and port-value records with "!" after failed
// calls, the SMC records of the switch, and nothing after the file was closed.
TEST(StimulusLog, GoldenLogOfTwoModels)
{
    Tables tables;
    tables.Use(0);
    tables.Use(1);
    Events events;
    events.Register(tables.Model(0));

    FILE *file = nullptr;
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_ON, &file));
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(tvxi_MLogTrace_File, file);
    EXPECT_EQ(kServiceLogOn, tables.Model(0).ServiceFlags);
    EXPECT_EQ(1, Ctl(1, TXVR_MLOG_ON));

    Evaluation(0, false, 0, 100, 0, 0, 0, 1);
    Evaluation(1, false, 1, 5, 0, 0, 0, 0);
    Evaluation(0, false, 0, 200, 2, 2, 2, 1);
    Evaluation(0, true, 0, 0, 2, 1, 1, 0);
    const uint32_t ports[] = {3, 12}, values[] = {1, 6};
    if (tvxi_MLog_StartRecord(0))
        tvxi_MLog_WritePortValues(2, ports, values, 0);
    if (tvxi_MLog_StartRecord(0))
        tvxi_MLog_WritePortValues(0, ports, values, 1); // no ports: no record, but the I line

    EXPECT_EQ(0, Ctl(0, 3));
    EXPECT_EQ(1, Ctl(1, TXVR_MLOG_OFF, &file));
    EXPECT_EQ(tvxi_MLogTrace_File, file);
    EXPECT_EQ(0u, tables.Model(1).ServiceFlags);
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_CLOSE, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(nullptr, tvxi_MLogTrace_File);
    EXPECT_EQ(0u, tables.Model(0).ServiceFlags);
    EXPECT_EQ(0, tvxi_MLog_StartRecord(0));
    tvxi_MLog_Write("never written\n");

    EXPECT_EQ("MLOGVER 01000\n"
              "I0\n"
              "SMC 0,V\n"
              "I1\n"
              "SMC 0,V\n"
              "I0\n"
              "T100\n"
              "I1\n"
              "T1+5!\n"
              "I0\n"
              "T200,2+7 7\n"
              "O3 12,16,15 1+2\n"
              "E4 5,0 9\n"
              "MDCT 0,2+7!\n"
              "MDCO 3 12,16,15 1+2\n"
              "MDCE 4,0\n"
              "3 12,16!\n"
              "SMC 3,N!\n",
              ReadFile(kLogName));
    const std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("Ostrel protocol:\nBad argument found in Ostrel function txvr_MLog_Ctl: argument Command = 3 (0x3).\n",
              queued[0].Text);
    // Each change of the switch bound the model's entries again.
    EXPECT_EQ(4u, Version().Calls);
    EXPECT_TRUE(tvxi_ModelIntf_HasOwnVectors(0));
}

// The last id is kept for the file, not for the template: models of two templates that
// take turns each get their I line, and a reopened file starts with one again.
TEST(StimulusLog, RecordsOfTwoTemplatesInterleaveWithTheirOwnILines)
{
    Tables tables;
    tables.Use(0, 0);
    tables.Use(2, 1);
    ASSERT_EQ(1, Ctl(0, TXVR_MLOG_ON));
    ASSERT_EQ(1, Ctl(2, TXVR_MLOG_ON));
    Evaluation(0, false, 0, 1, 0, 0, 0, 1);
    Evaluation(2, false, 0, 1, 0, 0, 0, 1);
    Evaluation(0, false, 0, 2, 0, 0, 0, 1);
    Evaluation(0, false, 0, 3, 0, 0, 0, 1);
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\nI2\nSMC 0,V\nI0\nT1\nI2\nT1\nI0\nT2\nT3\n", ReadFile(kLogName));

    // Closing and switching on again truncates the file; model 0, the last one logged,
    // starts the new file with its I line.
    ASSERT_EQ(1, Ctl(0, TXVR_MLOG_CLOSE));
    ASSERT_EQ(1, Ctl(0, TXVR_MLOG_ON));
    Evaluation(0, false, 0, 4, 0, 0, 0, 1);
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\nT4\n", ReadFile(kLogName));
}

// Only "on" opens the file: "off" and "close" while it is closed leave an earlier log
// alone and create none.
TEST(StimulusLog, OffAndCloseWithoutAnOpenFileCreateNoFile)
{
    Tables tables;
    tables.Use(0);
    FILE *file = reinterpret_cast<FILE *>(&tables);
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_OFF, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_CLOSE));
    EXPECT_FALSE(FileExists(kLogName));

    std::FILE *earlier = std::fopen(kLogName, "w");
    std::fputs("earlier run\n", earlier);
    std::fclose(earlier);
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_OFF));
    EXPECT_EQ("earlier run\n", ReadFile(kLogName));
    EXPECT_EQ(0u, Version().Calls) << "the switch did not change";
    EXPECT_TRUE(Drain().empty());
}

// SetLogFile names the file of the next opening and still reaches the model.
TEST(StimulusLog, SetLogFileNamesTheNextOpening)
{
    Tables tables;
    tables.Use(0);
    tables.Model(0).ModelData = &tables.Model(0).Id;
    tvxi_Command_Execute(0, "SetLogFile run.log");
    ASSERT_EQ(1, Ctl(0, TXVR_MLOG_ON));
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\n", ReadFile("run.log"));
    EXPECT_FALSE(FileExists(kLogName));
}

// A log that cannot be opened (here a symbolic link planted at its name, which is never
// followed) gives message 86 once and marks the model: its later calls do nothing and
// fail.  Another model may still try.
TEST(StimulusLog, OpenFailureMarksTheModelAndLaterCallsFail)
{
    Tables tables;
    tables.Use(0);
    tables.Use(1);
    ASSERT_EQ(0, symlink("target.log", kLogName));
    FILE *file = reinterpret_cast<FILE *>(&tables);
    EXPECT_EQ(0, Ctl(0, TXVR_MLOG_ON, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(kServiceLogFailed, tables.Model(0).ServiceFlags);
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(86u, queued[0].Code);
    EXPECT_EQ(uint32_t{TVX_SEVERITY_ERROR}, queued[0].Severity);
    EXPECT_EQ(uint32_t{TVX_MSGTYPE_OTHER}, queued[0].Type);
    EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
    EXPECT_EQ("Cannot open Model Logging file 'mlog.log'.\nLogging of stimulus and responses will not occur.\n",
              queued[0].Text);
    EXPECT_FALSE(FileExists("target.log"));

    for (uint32_t command : {TXVR_MLOG_ON, TXVR_MLOG_OFF, TXVR_MLOG_CLOSE})
        EXPECT_EQ(0, Ctl(0, command)) << command;
    EXPECT_TRUE(Drain().empty());

    EXPECT_EQ(0, Ctl(1, TXVR_MLOG_ON));
    EXPECT_EQ(std::vector<uint32_t>{86}, DrainCodes());
    EXPECT_EQ(0u, Version().Calls) << "no switch changed";
}

// A model that cannot tell its interface version keeps its old switch; the call fails.
TEST(StimulusLog, SwitchIsUndoneWhenTheModelDoesNotAnswerItsVersion)
{
    Tables tables;
    tables.Use(0);
    for (const char *version : {"v1.0", "1.0"}) {
        Version().Result = version[0] == 'v' ? 0 : 1;
        Version().InterfaceVersion = version;
        EXPECT_EQ(0, Ctl(0, TXVR_MLOG_ON)) << version;
        EXPECT_EQ(0u, tables.Model(0).ServiceFlags) << version;
    }
    // The version entry was called with the model's flag word 0, so that it is not logged.
    Version().Result = 1;
    Version().InterfaceVersion = "v1.0";
    Version().During = [&tables] { EXPECT_EQ(0u, tables.Model(0).ServiceFlags); };
    EXPECT_EQ(1, Ctl(0, TXVR_MLOG_ON));
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\n", ReadFile(kLogName));
}

// A model released inside its own version entry: the call fails and touches nothing.
TEST(StimulusLog, ModelReleasedDuringTheSwitch)
{
    Tables tables;
    tables.Use(0);
    Version().During = [&tables] { tables.Free(0); };
    EXPECT_EQ(0, Ctl(0, TXVR_MLOG_ON));
    EXPECT_EQ("MLOGVER 01000\n", ReadFile(kLogName));
}

TEST(StimulusLog, KeyOfNoModelIsRefused)
{
    Tables tables;
    tables.Use(0);
    FILE *file = reinterpret_cast<FILE *>(&tables);
    for (uint32_t key : {1u, 99u, TVX_MODEL_NONE}) {
        EXPECT_EQ(0, Ctl(key, TXVR_MLOG_ON, &file));
        EXPECT_EQ(nullptr, file);
    }
    const std::vector<Queued> queued = Drain();
    ASSERT_EQ(3u, queued.size());
    EXPECT_EQ("Ostrel protocol:\nModel service function \"txvr_MLog_Ctl\" used with invalid ServiceKey 0x63.\n",
              queued[1].Text);
    EXPECT_FALSE(FileExists(kLogName));
}

// Record pieces: the digit rule of logic values, lists with their separators, a
// port-value record with long numbers, and the evaluation record of a model that is gone.
TEST(StimulusLog, RecordPieces)
{
    const uint32_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFFFFFF};
    EXPECT_EQ("012345678777", tvxi_MLog_ValueDigits(12, values));
    EXPECT_EQ("", tvxi_MLog_ValueDigits(3, nullptr));

    Tables tables;
    tables.Use(0);
    ASSERT_EQ(1, Ctl(0, TXVR_MLOG_ON));
    const char *names[] = {"Load", nullptr, "fast"};
    const uint32_t sizes[] = {16, 0, 4096};
    const tvx_Function functions[] = {reinterpret_cast<tvx_Function>(&AnswerOne), nullptr};
    ASSERT_EQ(1, tvxi_MLog_StartRecord(0));
    tvxi_MLog_Write("MCo ");
    tvxi_MLog_WriteNameList(3, names);
    tvxi_MLog_Write("%s\nMS ", tvxi_MLog_Mark(1));
    tvxi_MLog_WriteNumberList(3, sizes);
    tvxi_MLog_Write("%s\nSMSFR ", tvxi_MLog_Mark(0));
    tvxi_MLog_WriteNameList(1, names);
    tvxi_MLog_Write(",");
    tvxi_MLog_WriteVNList(2, functions);
    tvxi_MLog_Write("%s\n", tvxi_MLog_Mark(2));
    // A port-value record is assembled whole, however long its numbers.
    const uint32_t ports[] = {4000000000u, 7};
    tvxi_MLog_WritePortValues(2, ports, values + 8, 1);
    // A model released inside its evaluation: the time line alone.
    tvxi_MLog_WriteEvaluation(3, false, 0, 5, 1, 1, 1, 1);
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\n"
              "MCo 'Load' '<Null Pointer>' 'fast'\n"
              "MS 16 0 4096!\n"
              "SMSFR 'Load',V N!\n"
              "4000000000 7,87\n"
              "T5\n",
              ReadFile(kLogName));
}
