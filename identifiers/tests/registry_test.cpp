#include <gtest/gtest.h>

#include "vk/identifiers/validators.hpp"

using namespace vk::identifiers;

TEST(Registry, UnknownIdIsRefused) {
  EXPECT_EQ(find_identifier_spec("no.such"), nullptr);
  EXPECT_FALSE(check_validator_candidate("no.such", "123", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("phone.nanp", "2125550100", std::nullopt));
}
