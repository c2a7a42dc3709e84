// Model: the model table and its records.
//
// Placeholder: the table exists but holds no records yet.

#include "Model.h"

ModelTable tvxi_Models;
