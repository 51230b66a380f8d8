#pragma once

#include "recfile/analyser/scrutel.h"

#include <memory>

// An analyser destroyed when the test lets go of it.
struct AnalyserDeleter {
    void operator()(void* a) const { QorFileAnalyse_destory(a); }
};
using Analyser = std::unique_ptr<void, AnalyserDeleter>;
