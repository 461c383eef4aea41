#pragma once

#include "conversion/MakeMap.hpp"
#include "converter/WindowProgress.hpp"

#include <QString>

#include <memory>

namespace orvane::gui {

/// One conversion started from the window: what it was asked, its
/// progress, and its result once the worker has ended.
struct ConversionRun {
    conversion::MakeMapRequest request;
    conversion::ConversionSettings settings;
    std::unique_ptr<WindowProgress> progress;
    conversion::MakeMapResult result;
    QString source;  // as chosen in the open dialog
    QString package; // as chosen in the save dialog (package target)
};

} // namespace orvane::gui
