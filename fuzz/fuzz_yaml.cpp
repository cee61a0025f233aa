// The windIO farm reader must either read a farm or fail with a message naming the file, line and
// column: never crash, and never let a parser exception other than the system's escape.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "errores.h"
#include "uimportar_parque.h"
#include "uparques_modeloteorico.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  static const std::string carpeta =
      [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("veltra_fuzz_yaml_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        // A turbine the farm may include.
        std::ofstream(p / "t.yaml")
            << "rotor_diameter: 80\nperformance:\n  power_curve:\n"
               "    power_wind_speeds: [3, 10, 25]\n    power_values: [0, 1e6, 2e6]\n";
        return p.string();
      }();
  TOpcionesParque o;
  o.disposicion = carpeta + "/granja.yaml";
  o.huso = "30";
  std::ofstream(o.disposicion, std::ios::binary)
      << std::string(reinterpret_cast<const char*>(datos), n);
  try {
    const TParqueImportado p = LeerParque(o);
    (void)ModeloTeoricoDe(p);
  } catch (const Excepcion&) {
  }
  return 0;
}
