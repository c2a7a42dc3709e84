// Fuzz target for the Docs menu's reader of documentation-data text: every product has a
// name and at least one entry, and a separator carries neither label nor document.

#include "docs_mnu.h"
#include "messages.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static CaptureSink dropped;
    dropped.warnings.clear();
    tarn_set_sink(&dropped);
    debug_level = 1;  // each record is also shown as a warning
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    DocMenuData menu;
    doc_read_menu_records(in, menu);
    for (const DocMenuProduct &product : menu) {
        if (product.name.empty() || product.items.empty())
            __builtin_trap();
        for (const DocMenuItem &item : product.items)
            if (item.separator && !(item.label.empty() && item.document.empty()))
                __builtin_trap();
    }
    return 0;
}
