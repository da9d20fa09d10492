// Files of the chart page tests: CSV fixtures in, pages and the recording
// they carry out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zxcp::test {

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// A path in the test's own folder, where no file is yet.
std::string TestPath(const std::string& name);
// The recording a page carries: the JSON of its data element.
nlohmann::json PageRecording(const std::string& page);
// The chart page of `csv`, written through a file: the recording it carries.
nlohmann::json PlotOf(const std::string& csv, std::string* page = nullptr);

}  // namespace zxcp::test
