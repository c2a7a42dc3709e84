// ModelIntf: the call vectors through which the library calls a model.
#ifndef TAVRE_MODELINTF_H
#define TAVRE_MODELINTF_H

#include <cstdint>

#include "Model.h"
#include "VxIntf.h"

// Fills the call vector of the model ModelId from its raw vector for ApplicationType and
// the model's interface Version: the raw entry, or its tracing wrapper while the
// template is traced or the model is logged, or MissingFunctionStub for a missing
// optional entry.  No slot is left empty.  0 (with Fatal message 101) when an entry the
// type needs is missing or outside its version range.
uint32_t tvxi_ModelIntf_MapMEPs(uint32_t ModelId, uint32_t ApplicationType,
                                const InterfaceVersion *Version);

// Gives the model ModelId call and raw vectors of its own (copies of the ones it shares
// with its template or parent) and maps them again, so that switching its wrappers
// leaves the other models of the template as they are.  Result of MapMEPs.
uint32_t tvxi_ModelIntf_RebindModel(uint32_t ModelId, uint32_t ApplicationType,
                                    const InterfaceVersion *Version);
// Gives the model ModelId vectors of its own, copied from the ones it points to now;
// nothing when it has them already.
void tvxi_ModelIntf_OwnVectors(uint32_t ModelId);
// True when the model's vectors are its own (neither its template's nor its parent's).
bool tvxi_ModelIntf_HasOwnVectors(uint32_t ModelId);
// Frees the model's own vectors, if any, and points it back at its template's.
void tvxi_ModelIntf_FreeOwnVectors(uint32_t ModelId);

// Puts MissingFunctionStub into every empty slot of Vector.
void tvxi_ModelIntf_FillStubs(EntryVector *Vector);

// True when slot Row of Vector holds an entry of the model (or its wrapper), not the stub.
bool tvxi_ModelIntf_HasEntry(const EntryVector *Vector, uint32_t Row);

// Stands in for an entry the model does not offer: queues Error message 0 and returns 0.
uint32_t MissingFunctionStub(void);

#endif
