// No function of src/ runs beyond 300 lines: a routine that long is split into named steps, each a
// function, and reads as the list of its calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLongest = 300;

// The functions of one source text longer than `longest` lines, as "file:line: N lines". A function is
// found as the formatter writes one outside a class: its head begins at the first column with a
// name and holds a "(", it may run over several lines up to the "{" that ends one, and the body ends
// at the first "}" of the first column. A head that ends in ";" (a declaration) is none.
std::vector<std::string> long_functions(const std::string& text, const std::string& file, int longest) {
  static const std::regex head_start(R"(^[A-Za-z_][\w:<>,*& ~]*[\s*&]?[\w:~<>=+\-*/!\[\]]*\s*\(.*$)");
  static const std::regex not_a_head(
      R"(^(namespace|struct|class|enum|union|extern|using|typedef|template)\b)");
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string line;
  int head = 0;  // the line of a function's head being read, 0 when none
  int body = 0;  // the first line of the function whose body is open, 0 when none
  for (int number = 1; std::getline(in, line); ++number) {
    if (body > 0) {
      if (line == "}") {
        if (number - body + 1 > longest)
          found.push_back(file + ":" + std::to_string(body) + ": " + std::to_string(number - body + 1) +
                          " lines");
        body = 0;
      }
      continue;
    }
    if (head == 0 && !line.empty() && !std::regex_search(line, not_a_head) &&
        std::regex_match(line, head_start))
      head = number;
    if (head == 0) continue;
    if (line.ends_with(";")) {
      head = 0;
    } else if (line.ends_with("{")) {
      body = head;
      head = 0;
    } else if (line.ends_with("}") && line.find('{') != std::string::npos && number == head) {
      head = 0;  // a function of one line
    }
  }
  return found;
}

std::vector<std::string> long_functions_in(const fs::path& src, int longest) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    for (std::string& place :
         long_functions(text.str(), fs::relative(entry.path(), src).generic_string(), longest))
      found.push_back(std::move(place));
  }
  return found;
}

TEST(FunctionLength, NoFunctionOfTheSourcePassesItsBound) {
  const auto found = long_functions_in(fs::path(QUBREX_SOURCE_DIR) / "src", kLongest);
  EXPECT_TRUE(found.empty()) << "split these into named steps:\n" << testing::PrintToString(found);
}

// A function whose head runs over two lines and a plain one are measured from their heads to their
// closing braces; a declaration, a struct, a one-line function and a namespace's braces are not.
TEST(FunctionLength, CheckMeasuresFromTheHeadToTheClosingBrace) {
  std::string text = "namespace lab {\n\nstruct Point {\n  double x;\n};\n\nint declared(int a);\n";
  text += "int short_one(int a) { return a; }\n\n";
  text += "std::vector<int> spread(const Grid& grid,\n                        int n) {\n";  // line 10
  for (int i = 0; i < 6; ++i) text += "  step();\n";
  text += "}\n\n";            // line 18
  text += "void loop() {\n";  // line 20
  for (int i = 0; i < 3; ++i) text += "  step();\n";
  text += "}\n\n}  // namespace lab\n";  // line 24
  EXPECT_EQ(long_functions(text, "a.cpp", 5), (std::vector<std::string>{"a.cpp:10: 9 lines"}));
  EXPECT_EQ(long_functions(text, "a.cpp", 4),
            (std::vector<std::string>{"a.cpp:10: 9 lines", "a.cpp:20: 5 lines"}));
}

}  // namespace
