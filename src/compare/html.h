// The HTML report's parts: escaping, the tags it may write, and its figures.
#pragma once

#include "report.h"

#include <string>

namespace picalc::compare::html {

// RAW as HTML text or a quoted attribute's value: &, <, >, " and ' as
// entities, control characters as spaces and bytes that are no UTF-8 as
// U+FFFD, so that nothing from a record is read as markup.
std::string text(const std::string& raw);

// Every tag and attribute the report writes: a check (the fuzzer's) can
// hold the output to them.
bool allowed_tag(const std::string& name);
bool allowed_attribute(const std::string& name);

std::string runs_figure(const Group& group, const std::string& id);
std::string progression_figure(const Setup& setup, const std::string& id);
std::string forest_figure(const Group& group, const std::string& id);

} // namespace picalc::compare::html
