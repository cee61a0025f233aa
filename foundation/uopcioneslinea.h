#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "errores.h"
#include "formatos.h"

// A badly formed command line: the programs print the reason on standard error and exit with 2.
class ExcepcionUso : public Excepcion {
 public:
  using Excepcion::Excepcion;
};

// The programs' version, from the build.
const char* VersionVeltra();

// The number and date formats a command line asks for: the point and ISO dates whatever the
// machine ("iso" or nothing), unless regional formats are asked for with "regionales" or by
// setting VELTRA_FORMATOS. Any other value is a usage error naming --formatos.
TFormatos FormatosDeLaLinea(const std::string& opcion);

// The help layout the three programs share: Spanish labels, the usage line first, then the
// description, the options by group and the commands.
class TFormatoAyuda : public CLI::Formatter {
 public:
  TFormatoAyuda();
  // A usage line written by hand (after "Uso: "), where the generated one would say too little.
  void FijarUso(const CLI::App* app, std::string uso);
  // The paragraph that opens a command's help, in place of its one-line description (which the
  // program's help lists).
  void FijarTexto(const CLI::App* app, std::string texto);

  std::string make_help(const CLI::App* app, std::string nombre,
                        CLI::AppFormatMode modo) const override;
  std::string make_usage(const CLI::App* app, std::string nombre) const override;

 private:
  // The option groups, without the library's blank line between them.
  std::string Grupos(const CLI::App* app, CLI::AppFormatMode modo) const;

  std::map<const CLI::App*, std::string> usos_;
  std::map<const CLI::App*, std::string> textos_;
};

// Readies a program's parser before its options are added: Spanish help on -h/--help, --version,
// general options accepted after a command, and the last value of a repeated option kept.
std::shared_ptr<TFormatoAyuda> PrepararLinea(CLI::App& app, const std::string& descripcion);

// Parses `args` (the arguments after the program name). Returns false when help or the version was
// asked for (written to `salida`; the program then ends with 0). A bad command line raises
// ExcepcionUso with the reason in Spanish: an unknown option or command, an option that belongs to
// another command, a missing value.
bool AnalizarLinea(CLI::App& app, const std::vector<std::string>& args, std::ostream& salida);
