/*
 * zsc_KuvaModel.h - the model module with a thread-process body.
 *
 * ThreadEvaluate evaluates the model, waits on the process's static sensitivity, and
 * does so forever.  The program registers it as a thread process in its own module:
 *
 *     SC_THREAD(ThreadEvaluate);
 *     sensitive << clk;
 */
#ifndef ZSC_KUVAMODEL_H
#define ZSC_KUVAMODEL_H

#include "zsc_TavreModel.h"

class ZSC_KuvaModel : public ZSC_TavreModel {
public:
    ZSC_KuvaModel(sc_core::sc_module_name instanceName, const std::string &modelName, unsigned portCount);

    void ThreadEvaluate();
};

#endif /* ZSC_KUVAMODEL_H */
