#include "graphics/core/ResourcePool.h"

#include <gtest/gtest.h>

namespace kv::graphics {
namespace {

struct Counted {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() { --alive_; }
    int& alive_;
};

TEST(ResourcePool, RentsIdleItemsFirstThenMakesNewOnesDisposedWithThePool) {
    int alive = 0, made = 0;
    ResourcePool<Counted> pool([&] { ++made; return std::make_unique<Counted>(alive); }, 2);
    EXPECT_EQ(made, 2);
    Counted& a = pool.Rent();
    Counted& b = pool.Rent();
    EXPECT_NE(&a, &b);
    EXPECT_EQ(made, 2);

    Counted& c = pool.Rent(); // the pool is empty: a new item joins it
    EXPECT_EQ(made, 3);
    EXPECT_EQ(pool.Count(), 3u);
    EXPECT_EQ(pool.IdleCount(), 0u);

    pool.Return(c);
    EXPECT_EQ(pool.IdleCount(), 1u);
    EXPECT_EQ(&pool.Rent(), &c);
    pool.Return(a);
    pool.Return(b);
    EXPECT_EQ(&pool.Rent(), &a); // first in, first out

    pool.Dispose();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(pool.Count(), 0u);
}

} // namespace
} // namespace kv::graphics
