/*
 * zsc_KuvaModel.cpp - the model module with a thread-process body.
 */
#include "zsc_KuvaModel.h"

ZSC_KuvaModel::ZSC_KuvaModel(sc_core::sc_module_name instanceName, const std::string &modelName,
                             unsigned portCount)
    : ZSC_TavreModel(instanceName, modelName, portCount)
{
}

void ZSC_KuvaModel::ThreadEvaluate()
{
    for (;;) {
        Evaluate();
        wait();
    }
}
