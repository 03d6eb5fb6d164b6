// The entry point of the fuzz programs in the normal build, where there is no libFuzzer: each file named on the
// command line (each file of a folder named) is run once through the program's LLVMFuzzerTestOneInput, as libFuzzer
// runs the files it is given. It keeps the programs compiling with the engine and replays a corpus or a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The files a command-line argument names: itself, or the files of the folder, in name order.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& named) {
  std::error_code error;
  if (!std::filesystem::is_directory(named, error)) return {named};
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(named, error))
    if (entry.is_regular_file(error)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  int failed = 0;
  size_t ran = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& input : InputsOf(argv[i])) {
      std::ifstream file(input, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        failed = 1;
        continue;
      }
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++ran;
    }
  }
  std::fprintf(stderr, "%zu inputs run\n", ran);
  return failed;
}
