// fake_session_support.h - the test side of the stand-in session library (fake_session.h).
//
//   fake_session::Control &fake = fake_session::Install(tree.PlatformLibDir());
//   fake.models["kt51:01000"] = fake_session::CatalogueModel("KT51 processor", "CPU", "8-bit",
//                                                            {{"Kelvane", "KV"}}, {{"KT51-TYP", 0}}, {"XYZ_KT51"});
//   fake.triggers.push_back({"tvx_ModelMap_CheckSchema", 1, fake_session::Fatal("broken")});
#ifndef TAVRE_FAKE_SESSION_SUPPORT_H
#define TAVRE_FAKE_SESSION_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "fake_session.h"

namespace fake_session {

// Copies the built fake into `dir` as libtavre.so (dir is created when missing), opens
// that copy as a client will, and returns its script.  A failure ends the test.
Control &Install(const std::string &dir);

// A model map with the tables and fields the catalogue reads: one "Model" row, and the
// rows of "Vendor" (name, short name), "TimingVer" (name, vendor row) and "MarketingPkg".
Model CatalogueModel(const std::string &title, const std::string &function, const std::string &subfunction,
                     const std::vector<std::pair<std::string, std::string>> &vendors,
                     const std::vector<std::pair<std::string, uint32_t>> &timing_versions,
                     const std::vector<std::string> &packages);

// A message of the session's coded messages with one line.
Message Say(uint32_t severity, uint32_t code, const std::string &line);

}  // namespace fake_session

#endif
