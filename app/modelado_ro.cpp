#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ulineacomandos.h"

namespace {

// "modelado_ro flota ..." is the fleet program beside this one, built only where MPI is installed.
// It replaces this process, so under mpirun every rank becomes a fleet rank.
int Flota(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path yo = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string flota =
      ((ec ? std::filesystem::path(argv[0]) : yo).parent_path() / "modelado_ro_flota").string();
  std::vector<char*> args = {const_cast<char*>(flota.c_str())};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(flota.c_str(), args.data());
  std::cerr << "modelado_ro: no se puede ejecutar " << flota << ": " << std::strerror(errno)
            << "\nSe construye donde hay MPI con: cmake --build --preset release --target "
               "modelado_ro_flota\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "flota") return Flota(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ModeladoRO(args, std::cout, std::cerr);
}
