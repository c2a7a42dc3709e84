// tarntoc_merge: copying versions from one table of contents into another.
//
// Owns Tarntoc_merge_version and its steps: the model, its platform record and the
// version are found in the target or created there, and every shared record they refer
// to is found in the target's own tables or copied into them, with one reference per
// referring record.  Installing from a medium and assembling an export image both merge
// this way.  A merge never removes a model, platform, version or shared record, and
// never touches files; all its messages are trace (level 3) but the first.

#include "tarntoc_merge.h"

#include "tarntoc.h"
#include "tarntoc_internal.h"
#include "tarntoc_util.h"

namespace {

// The target's record of that identity, appended from `make` when absent.
template <class Rec, class Make>
Rec *find_or_add(tarntoc_table<Rec> &table, const std::string &key, Make make, int *index)
{
    // The key is looked up before anything is built, so `make` runs and allocates only when the
    // target has no such record. A hit hands back the target's own record unchanged, even where
    // its other fields differ from the source's. No reference is counted here: the caller adds it
    // with the index it gets back.
    int at = table.find(key);
    if (at < 0)
        at = table.add(make());
    // A caller that needs just the record may pass null. The merge steps below do pass an index,
    // since the calls that add a reference take a position in the table and not a pointer.
    if (index)
        *index = at;
    return table.at(at);
}

}  // namespace

function_data *Tarntoc_util_merge_function_data(tarntoc_toc *target, const function_data *source, int *index)
{
    return find_or_add(target->function_table, tarntoc_key(*source), [&] {
        return Tarntoc_util_new_function_data(source->name, source->description);
    }, index);
}

marketing_data *Tarntoc_util_merge_marketing_data(tarntoc_toc *target, const marketing_data *source, int *index)
{
    return find_or_add(target->marketing_table, tarntoc_key(*source), [&] {
        return Tarntoc_util_new_marketing_data(source->name, source->description, source->significance);
    }, index);
}

vendor_data *Tarntoc_util_merge_vendor_data(tarntoc_toc *target, const vendor_data *source, int *index)
{
    return find_or_add(target->vendor_table, tarntoc_key(*source), [&] {
        return Tarntoc_util_new_vendor_data(source->name, source->description);
    }, index);
}

// All four texts are copied into a new record, so the target holds no pointer into the source TOC
// and does not depend on its lifetime. The same holds for the other record merges.
platform_data *Tarntoc_util_merge_platform_data(tarntoc_toc *target, const platform_data *source, int *index)
{
    return find_or_add(target->platform_table, tarntoc_key(*source), [&] {
        return Tarntoc_util_new_platform_data(source->name, source->description, source->lib_name,
                                              source->install_name);
    }, index);
}

// The source's platform pointer belongs to the source TOC and must not travel along, which is why
// the copy is built from two strings.
core_service_data *Tarntoc_util_merge_core_service_data(tarntoc_toc *target, const core_service_data *source,
                                                        int *index)
{
    return find_or_add(target->core_service_table, tarntoc_key(*source), [&] {
        return Tarntoc_util_new_core_service_data(source->name, source->version);
    }, index);
}

// Finds the model by name, then brings its texts up to date, and last its function. The returned
// pointer is the target's own record, which the platform step needs next. Changing the order of
// the last two parts is harmless, but the early returns for the function must stay behind the text
// updates or those would be skipped.
tarntoc_model *Tarntoc_util_merge_model(tarntoc_toc *target, const tarntoc_model *source)
{
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "  MERGING: %s\n", source->name.c_str());
    tarntoc_model *model = Tarntoc_util_find_model(target, source->name);
    if (model) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "  Model \"%s\" already exists in TOC.\n", source->name.c_str());
    } else {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "  Adding model \"%s\" to TOC.\n", source->name.c_str());
        model = Tarntoc_util_add_model(target, Tarntoc_util_new_model(source->name, source->alias, source->install_name,
                                                                      source->groups, source->title));
    }
    // For a model already in the target, the source's text replaces the older one, so the version
    // merged last decides install_name and title. The alias and groups of such a model stay as
    // they are.
    if (model->install_name != source->install_name) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "    Updating install_name from \"%s\" to \"%s\"\n",
                        model->install_name.c_str(), source->install_name.c_str());
        model->install_name = source->install_name;
    }
    if (model->title != source->title) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "    Updating title from \"%s\" to \"%s\"\n", model->title.c_str(),
                        source->title.c_str());
        model->title = source->title;
    }

    // A model generated from files only brings no function: the target keeps its own.
    const function_data *function = source->function;
    if (!function)
        return model;
    // When name and description both agree, the model already holds its reference. Going on would
    // release and add the same one again for no change.
    if (model->function && model->function->name == function->name &&
        model->function->description == function->description)
        return model;
    // The old reference is given up first and the new index is looked up afterwards, so whatever
    // the release does to the table cannot make that index stale.
    Tarntoc_util_release_function_data_reference(target, model->function);
    // Cleared before the merge, which can throw when memory runs out: the model is then left
    // without a function and not with a pointer whose reference is gone.
    model->function = nullptr;
    int index;
    Tarntoc_util_merge_function_data(target, function, &index);
    Tarntoc_util_add_function_data_reference(target, model, index);
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "    Merged function data ( %s, %d )\n", function->name.c_str(), index);
    return model;
}

// The source's `data` must not be null, because its name is the identity searched for.
// Tarntoc_merge_version checks this before it calls.
tarntoc_platform *Tarntoc_util_merge_platform(tarntoc_toc *target, tarntoc_model *model,
                                              const tarntoc_platform *source)
{
    const std::string &name = source->data->name;
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "    MERGING: platform %s into %s\n", name.c_str(), model->name.c_str());
    tarntoc_platform *platform = Tarntoc_util_find_platform(model, name);
    if (platform) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "      Platform \"%s\" already exists in model.\n", name.c_str());
    } else {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "      Adding new platform \"%s\" to model.\n", name.c_str());
        platform = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    }
    // A platform record created just above has no data yet and gets its one reference here. A
    // record found by name skips this, so merging a second version into it does not count the
    // shared platform data twice.
    if (!platform->data) {
        int index;
        Tarntoc_util_merge_platform_data(target, source->data, &index);
        Tarntoc_util_add_platform_data_reference(target, platform, index);
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "      Merged platform data ( %s, %d )\n", name.c_str(), index);
    }
    return platform;
}

int Tarntoc_util_merge_version(tarntoc_toc *target, tarntoc_platform *platform, const tarntoc_version *source)
{
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "      MERGING: version %s into %s\n", source->name.c_str(),
                    platform->data->name.c_str());
    // A version already there is left alone and counts as success. Its marketing, core-service and
    // timing data are not compared with the source's, so merging the same version twice changes no
    // reference count.
    if (Tarntoc_util_find_version(platform, source->name)) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "        Version \"%s\" already exists in platform.\n",
                        source->name.c_str());
        return TARNTOC_OK;
    }
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "        Adding new version \"%s\" to platform \"%s\"\n", source->name.c_str(),
                    platform->data->name.c_str());
    // The platform takes ownership of the new version, so the pointer used below is fetched back
    // from its list by the returned position.
    int at = Tarntoc_util_add_version(platform, Tarntoc_util_new_version(source->name));
    tarntoc_version *version = platform->versions[static_cast<size_t>(at)].get();
    int index;
    // Each round finds or copies the shared record and then ties the new version to it by `index`.
    // The index is used at once, before another merge can overwrite it.
    for (const marketing_data *record : source->marketing) {
        Tarntoc_util_merge_marketing_data(target, record, &index);
        Tarntoc_util_add_marketing_data_reference(target, version, index);
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "        Merged marketing data ( %s, %d )\n", record->name.c_str(), index);
    }
    for (const core_service_data *record : source->core_services) {
        Tarntoc_util_merge_core_service_data(target, record, &index);
        Tarntoc_util_add_core_service_data_reference(target, version, index);
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "        Merged core_service data ( %s, %d )\n", record->name.c_str(),
                        index);
    }
    for (const auto &source_timing : source->timing_versions) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "        Added timing version ( %s )\n", source_timing->name.c_str());
        int slot = Tarntoc_util_add_timing_version(version, Tarntoc_util_new_timing_version(source_timing->name));
        // A timing version without a vendor is complete with its name, and there is no shared
        // record to refer to.
        if (!source_timing->vendor)
            continue;
        Tarntoc_util_merge_vendor_data(target, source_timing->vendor, &index);
        // The vendor reference belongs to the timing version, not to the version above it. Two
        // timing versions of one vendor therefore share one vendor record but add two references.
        Tarntoc_util_add_vendor_data_reference(target, version->timing_versions[static_cast<size_t>(slot)].get(),
                                               index);
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "          Merged vendor data ( %s, %d )\n",
                        source_timing->vendor->name.c_str(), index);
    }
    return TARNTOC_OK;
}

int Tarntoc_merge_version(tarntoc_toc *toc, tarntoc_version *version)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_merge_version");
        if (!toc) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"toc\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        if (!version) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"version\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        // A version merges with its platform and model; on its own it names nothing.
        const tarntoc_platform *platform = version->platform;
        // The platform is tested before its model is read, so a version that hangs on no platform
        // ends in the same error as one whose platform has no model.
        const tarntoc_model *model = platform ? platform->model : nullptr;
        if (!model) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Version \"%s\" belongs to no model.\n", version->name.c_str());
            return tarntoc_errno = TARNTOC_E_VERSION;
        }
        if (!platform->data) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: %s: Version \"%s\" belongs to no platform.\n",
                            model->name.c_str(), version->name.c_str());
            return tarntoc_errno = TARNTOC_E_PLATFORM;
        }
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s: Merging (%s,%s)\n", model->name.c_str(),
                        platform->data->name.c_str(), version->name.c_str());
        // The steps depend on each other from top to bottom: the platform goes into the model that
        // the first one returns, and the version into the platform of the second.
        tarntoc_model *target_model = Tarntoc_util_merge_model(toc, model);
        tarntoc_platform *target_platform = Tarntoc_util_merge_platform(toc, target_model, platform);
        return tarntoc_errno = Tarntoc_util_merge_version(toc, target_platform, version);
    });
}
