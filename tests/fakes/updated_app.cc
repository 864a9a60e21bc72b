// Stands in for a newer version of the program in the update tests: a small
// x86-64 executable that, started in place of the program, first writes the
// answer {"id": "updated-program-started", "ok": {"updatedProgram": true,
// "args": [...]}} and then answers every request line of the headless
// protocol with the same value under the request's id until its input ends.

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  nlohmann::json args = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  const nlohmann::json started = {{"updatedProgram", true}, {"args", args}};
  std::cout << nlohmann::json{{"id", "updated-program-started"}, {"ok", started}}.dump() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto request = nlohmann::json::parse(line, nullptr, false);
    if (!request.is_object()) continue;
    nlohmann::json answer = {{"id", request.value("id", nlohmann::json())}, {"ok", started}};
    std::cout << answer.dump() << std::endl;
  }
  return 0;
}
