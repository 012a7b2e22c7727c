// The HTML report's parts: escaping, the tags it may write, and its figures.
#pragma once

#include "report.h"

#include <initializer_list>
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

// The document up to its <main> and first heading: the policy that forbids
// scripts first, then the styles every report shares.
std::string page_start(const std::string& title, const std::string& heading);
// A table cell, or a row's header cell, of RAW as text; a head row of NAMES.
std::string cell(const std::string& value, bool header = false);
std::string head_row(std::initializer_list<const char*> names);
// A figure: the picture, its caption, and its numbers in a table.
std::string figure(const std::string& svg, const std::string& caption, const std::string& table);

// A coordinate as the pictures write it: one decimal.
std::string n(double value);
// An <svg> of the pictures' width and HEIGHT, with its title and its
// description, which ID names for readers; the caller closes it.
std::string svg_open(const std::string& id, double height, const std::string& title,
                     const std::string& description);

std::string runs_figure(const Group& group, const std::string& id);
std::string progression_figure(const Setup& setup, const std::string& id);
std::string forest_figure(const Group& group, const std::string& id);

} // namespace picalc::compare::html
