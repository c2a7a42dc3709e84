// SaveRestore: save and restore of the session's models.
#ifndef TAVRE_SAVERESTORE_H
#define TAVRE_SAVERESTORE_H

// Session release: ends any save or restore in progress and frees the save buffer.
void tvxi_SaveRestore_Reset();

#endif
