#include "model/QBWord.h"
#include "transcript/WordTokens.h"

#include <gtest/gtest.h>
