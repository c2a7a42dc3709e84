/*
 * fake_function_model.h - a function model for tests: the dispatch record that a test
 * model instance carries in word 12 of its data block (tvxtm_ModelControl::FunctionRecord,
 * tvx_fmodel.h), and what its dispatch function does.
 *
 * The dispatch logs every post and hands it to Answer.  The default answer is an echo:
 * the integers come back with the number of posts so far appended (when the capacity
 * allows), the logic values (or those the test chose) and the string as they came.  A
 * string that is a command asks the caller's accessors instead: "name" answers the
 * instance name, "say:<text>" displays the text, "time" answers whether there is a
 * current time.  The status it sets is the test's.  A test that needs another model
 * derives and answers otherwise.
 */
#ifndef TAVRE_FAKE_FUNCTION_MODEL_H
#define TAVRE_FAKE_FUNCTION_MODEL_H

#include "tvx_fmodel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavre_test {

class FakeFunctionModel {
public:
    /* Whether entry 2 answers an accessor record of the model's own (the caller then fills
     * its six callbacks) or none (the caller hands one of its own to entry 14). */
    enum class Accessors { Own, None };

    explicit FakeFunctionModel(Accessors accessors = Accessors::None);
    virtual ~FakeFunctionModel();
    FakeFunctionModel(const FakeFunctionModel &) = delete;
    FakeFunctionModel &operator=(const FakeFunctionModel &) = delete;

    tvx_FmRecord *record() { return &record_; }
    /* The object of a post to the model created by name. */
    void *object() { return tvx_FmObjectOf(&record_); }
    /* Word 1 of the record, the object of posts by instance id (null: the model id). */
    void setInstanceObject(void *object) { record_.Object = object; }

    struct Post {
        void *object;
        uint32_t intCapacity, logicCapacity, stringCapacity;
        std::vector<uint32_t> ints, logic;
        std::string text;
    };
    std::vector<Post> posts;
    int32_t status = 0;        /* what the dispatch answers */
    uint32_t extraCount = 0;   /* added to the integer count it answers (a lying model) */
    std::vector<uint32_t> logicAnswer; /* when not empty, the logic values it answers */

    /* The record the caller filled or handed over; null before. */
    const tvx_FmAccessors *accessors() const;
    const tvx_FmAccessors &ownRecord() const { return own_; }
    const tvx_FmAccessors *givenRecord() const { return given_; }

    /* The model whose object (the record's or word 1) this is; for a model id as object
     * the model last made whose word 1 is null. */
    static FakeFunctionModel *of(void *object);

protected:
    /* The buffers of one post as the dispatch function received them. */
    struct Buffers {
        uint32_t intCapacity;
        uint32_t *intCount;
        uint32_t *ints;
        uint32_t logicCapacity;
        uint32_t *logicCount;
        uint32_t *logic;
        uint32_t stringCapacity;
        uint32_t *stringLength;
        char *text;
    };
    /* Answers the post just logged (posts.back()) in the buffers; the status. */
    virtual int32_t Answer(const Post &post, Buffers &buffers);

private:
    static void dispatch(void *object, uint32_t intCapacity, uint32_t *intCount, uint32_t *ints,
                         uint32_t logicCapacity, uint32_t *logicCount, uint32_t *logic, uint32_t stringCapacity,
                         uint32_t *stringLength, char *text, int32_t *status);
    static void getAccessors(void *object, tvx_FmAccessors **accessors);
    static void setAccessors(void *object, tvx_FmAccessors *accessors);

    tvx_FmRecord record_{};
    Accessors kind_;
    tvx_FmAccessors own_{};
    tvx_FmAccessors *given_ = nullptr;
};

} // namespace tavre_test

#endif /* TAVRE_FAKE_FUNCTION_MODEL_H */
