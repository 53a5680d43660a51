// The public header compiles as C++, twice in one translation unit, with its constants usable.
#include "quarn.h"
#include "quarn.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(QUARN_ERROR_SECTION_OUT_OF_RANGE == 300);
static_assert(QUARN_FLAGS_DEFINED == (QUARN_FLAG_FRONTMATTER | 2u | QUARN_FLAG_PARAGRAPH_SPACING | QUARN_FLAG_REFINE |
                                      QUARN_FLAG_NO_ESCAPE));
static_assert(noexcept(quarn_to_json(nullptr, 0)), "C++ hosts see the calls as noexcept");
static_assert(std::is_same_v<decltype(&quarn_render_section),
                             uint8_t* (*)(const QuarnDocument*, int32_t, const char*, size_t*, char**) noexcept>);

TEST(FfiHeader, IncludedTwice) { EXPECT_STREQ(quarn_version(), QUARN_VERSION_STRING); }

}  // namespace
