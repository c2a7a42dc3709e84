/*
 * fake_function_model.cpp - the function model of the tests (fake_function_model.h).
 */
#include "fake_function_model.h"

#include <algorithm>
#include <cstring>

namespace tavre_test {

namespace {

// Lists the living fake models so that the static callbacks, which receive just an object pointer,
// can find their instance through of. The constructor enters a model and the destructor removes
// it. A post goes to dispatch, which logs it and lets the virtual Answer write the reply into the
// caller's buffers. Answer reaches the caller through accessors, either the model's own record or
// the one handed to setAccessors.
std::vector<FakeFunctionModel *> &models()
{
    static std::vector<FakeFunctionModel *> all;
    return all;
}

} // namespace

FakeFunctionModel::FakeFunctionModel(Accessors accessors) : kind_(accessors)
{
    record_.Dispatch = dispatch;
    record_.GetAccessors = getAccessors;
    record_.SetAccessors = setAccessors;
    models().push_back(this);
}

FakeFunctionModel::~FakeFunctionModel()
{
    auto &all = models();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const tvx_FmAccessors *FakeFunctionModel::accessors() const
{
    return kind_ == Accessors::Own ? &own_ : given_;
}

FakeFunctionModel *FakeFunctionModel::of(void *object)
{
    FakeFunctionModel *byId = nullptr;
    for (FakeFunctionModel *m : models()) {
        if (object == m->object() || (object && object == m->record_.Object))
            return m;
        // Only a fallback, as a later model may still match exactly. With two such models and an
        // unmatched object, the later one is returned.
        if (!m->record_.Object)
            byId = m;
    }
    return byId;
}

void FakeFunctionModel::getAccessors(void *object, tvx_FmAccessors **accessors)
{
    FakeFunctionModel *m = of(object);
    *accessors = m && m->kind_ == Accessors::Own ? &m->own_ : nullptr;
}

void FakeFunctionModel::setAccessors(void *object, tvx_FmAccessors *accessors)
{
    if (FakeFunctionModel *m = of(object))
        m->given_ = accessors;
}

void FakeFunctionModel::dispatch(void *object, uint32_t intCapacity, uint32_t *intCount, uint32_t *ints,
                                 uint32_t logicCapacity, uint32_t *logicCount, uint32_t *logic,
                                 uint32_t stringCapacity, uint32_t *stringLength, char *text, int32_t *status)
{
    FakeFunctionModel *m = of(object);
    if (!m)
        return;
    // The post is copied first because Answer overwrites the same buffers. On entry the counts
    // give the number of values sent.
    m->posts.push_back(Post{object, intCapacity, logicCapacity, stringCapacity,
                            std::vector<uint32_t>(ints, ints + *intCount),
                            std::vector<uint32_t>(logic, logic + *logicCount), std::string(text, *stringLength)});
    Buffers buffers{intCapacity, intCount, ints, logicCapacity, logicCount, logic, stringCapacity, stringLength, text};
    *status = m->Answer(m->posts.back(), buffers);
}

int32_t FakeFunctionModel::Answer(const Post &p, Buffers &b)
{
    const tvx_FmAccessors *a = accessors();
    std::string answer = p.text;
    if (a && p.text == "name") {
        // One byte more than the capacity leaves room for the terminator, which is not copied
        // back.
        std::vector<char> name(b.stringCapacity + 1);
        a->GetInstanceName(0, name.data(), b.stringCapacity + 1);
        answer = name.data();
    } else if (a && p.text.rfind("say:", 0) == 0) {
        a->DisplayMessage(p.text.c_str() + 4);
    } else if (a && p.text == "time") {
        tvx_FmTime time{};
        answer = a->GetCurrentTime && a->GetCurrentTime(&time) ? "a time" : "no time";
    }
    // Cuts the answer to the capacity and adds no terminator: ten characters with room for four
    // give four bytes and length 4.
    std::memcpy(b.text, answer.data(), std::min<size_t>(answer.size(), b.stringCapacity));
    *b.stringLength = uint32_t(std::min<size_t>(answer.size(), b.stringCapacity));
    if (!logicAnswer.empty()) {
        *b.logicCount = uint32_t(std::min<size_t>(logicAnswer.size(), b.logicCapacity));
        std::copy(logicAnswer.begin(), logicAnswer.begin() + *b.logicCount, b.logic);
    }
    // The current post is already logged, so a first post of {7} with room comes back as {7, 1}.
    // extraCount then raises the count without writing values.
    if (*b.intCount < b.intCapacity)
        b.ints[(*b.intCount)++] = uint32_t(posts.size());
    *b.intCount += extraCount;
    return status;
}

} // namespace tavre_test
