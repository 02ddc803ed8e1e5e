#pragma once
// A test's buffer count taken with the process-wide effect cache out of the way.
#include "core/render/EffectRendering.h"
#include "tests/TestSupport.h"

namespace ormolite::testing {

// Checks that every buffer a test made was released, counting with the process-wide effect cache
// emptied at both ends: what an earlier test left in the cache, or this one's renders put there, is
// the cache's and no leak. The cache is emptied before the count is taken, so a fixture holds this as
// a member (declared before anything that makes buffers) rather than clearing in its constructor's
// body, which runs after its members have counted.
class EmptyCacheBufferCheck {
public:
    ~EmptyCacheBufferCheck() { EffectRendering::ClearCache(); }  // runs before check_ is judged

private:
    struct CacheCleared {
        CacheCleared() { EffectRendering::ClearCache(); }
    };
    CacheCleared cleared_;
    LiveBufferCheck check_;
};

}  // namespace ormolite::testing
