#include <gtest/gtest.h>
#include "vk/rules/rule_files.hpp"
