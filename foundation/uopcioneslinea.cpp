/*
 * Builds the shared command-line layer on CLI11. PrepararLinea installs the TFormatoAyuda
 * formatter and the help and version flags, and keeps unknown arguments instead of failing on
 * them. AnalizarLinea parses the arguments and turns help and version requests into output plus
 * false. It maps CLI11 errors to ExcepcionUso messages, then checks for option values that look
 * like options. Finally it explains the first leftover argument through MotivoSobrante, which
 * finds the chosen command and searches the whole command tree for an option's owner.
 * PrepararLinea must run before options are added, because option_defaults only affects options
 * created after it. FormatosDeLaLinea picks the number and date formats from an option value or
 * the environment.
 */
#include "uopcioneslinea.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <utility>

namespace {

// The command that was chosen, the deepest one.
const CLI::App* Elegido(const CLI::App& app) {
  const CLI::App* a = &app;
  for (;;) {
    // With no filter, CLI11 returns only the subcommands that were parsed, so this follows the
    // first parsed one down each level.
    const auto subs = a->get_subcommands();
    if (subs.empty()) return a;
    a = subs.front();
  }
}

// The command (other than `excepto`) that declares option `nombre`, searched in the whole tree.
const CLI::App* DuenoDeOpcion(const CLI::App& app, const std::string& nombre,
                              const CLI::App* excepto) {
  // excepto is skipped so that an option of the chosen command is never reported as belonging to
  // another.
  if (&app != excepto) {
    for (const CLI::Option* o : app.get_options()) {
      if (o->check_name(nombre)) return &app;
    }
  }
  // A filter that accepts everything lists every declared subcommand, parsed or not. The search is
  // depth-first and the first match wins.
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (const CLI::App* d = DuenoDeOpcion(*s, nombre, excepto); d != nullptr) return d;
  }
  return nullptr;
}

// The reason for an argument no command took.
std::string MotivoSobrante(const CLI::App& app, const std::string& arg) {
  const CLI::App* elegido = Elegido(app);
  if (arg.size() > 1 && arg[0] == '-') {
    std::string nombre = arg;
    // Example: "--demo=1" is looked up as "--demo".
    if (const auto igual = nombre.find('='); igual != std::string::npos) nombre.resize(igual);
    const CLI::App* dueno = DuenoDeOpcion(app, nombre, elegido);
    // An option of another command, unless the chosen command (or the program) takes it with a
    // different form, as "--demo=1" for a switch.
    if (dueno != nullptr && dueno != &app && elegido != &app) {
      return "la opción " + nombre + " no corresponde al comando " + elegido->get_name();
    }
    // Looks through the chosen command and its ancestors for a flag (type size 0) of that name.
    // Example: "--demo=1" on such a flag reports that it takes no value.
    for (const CLI::App* a = elegido; a != nullptr; a = a->get_parent()) {
      for (const CLI::Option* o : a->get_options()) {
        if (o->check_name(nombre) && o->get_type_size() == 0) {
          return "la opción " + nombre + " no lleva valor";
        }
      }
    }
    return "opción desconocida: " + nombre;
  }
  // When the program has commands but none was chosen, the stray word is reported as an unknown
  // command.
  if (elegido == &app && !app.get_subcommands({}).empty()) return "comando desconocido: " + arg;
  return "argumento de más: '" + arg + "'";
}

// No value begins with "--": an option taken as the value of the one before means that one's
// value was left out.
void ValoresSinOpciones(const CLI::App& app) {
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& v : o->results()) {
      // rfind("--", 0) == 0 is a starts-with test. Flags are excluded because they take no value.
      if (o->get_type_size() != 0 && v.rfind("--", 0) == 0) {
        throw ExcepcionUso("falta el valor de la opción " + o->get_name());
      }
    }
  }
  // Recurses only into the subcommands that were parsed.
  for (const CLI::App* s : app.get_subcommands()) ValoresSinOpciones(*s);
}

}  // namespace

const char* VersionVeltra() { return VELTRA_VERSION; }

TFormatoAyuda::TFormatoAyuda() {
  label("Usage", "Uso");
  label("OPTIONS", "opciones");
  label("SUBCOMMAND", "COMANDO");
  label("SUBCOMMANDS", "COMANDOS");
  label("REQUIRED", "obligatoria");
  label("Positionals", "Argumentos");
  label("Options", "Opciones");
  label("Subcommands", "Comandos");
  label("Needs", "Requiere");
  label("Excludes", "Excluye");
  label("Env", "Variable");
  label("TEXT", "TEXTO");
  label("INT", "N");
  label("FLOAT", "X");
  // Widens the name column to 26 characters.
  column_width(26);
}

void TFormatoAyuda::FijarUso(const CLI::App* app, std::string uso) { usos_[app] = std::move(uso); }

void TFormatoAyuda::FijarTexto(const CLI::App* app, std::string texto) {
  textos_[app] = std::move(texto);
}

std::string TFormatoAyuda::make_usage(const CLI::App* app, std::string nombre) const {
  // A hand-written usage replaces the generated one only for the command it was set on.
  if (const auto u = usos_.find(app); u != usos_.end()) {
    return get_label("Usage") + ": " + u->second + "\n";
  }
  return CLI::Formatter::make_usage(app, std::move(nombre));
}

std::string TFormatoAyuda::Grupos(const CLI::App* app, CLI::AppFormatMode modo) const {
  std::string s;
  for (const std::string& grupo : app->get_groups()) {
    const auto opciones = app->get_options([&](const CLI::Option* o) {
      // In Sub mode, each nested command's help options are left out of its listing.
      return o->get_group() == grupo && o->nonpositional() &&
             (modo != CLI::AppFormatMode::Sub ||
              (o != app->get_help_ptr() && o != app->get_help_all_ptr()));
    });
    // CLI11 hides options whose group name is empty, so those groups are skipped.
    if (!grupo.empty() && !opciones.empty()) {
      s += make_group(grupo, false, opciones);
    }
  }
  return s;
}

std::string TFormatoAyuda::make_help(const CLI::App* app, std::string nombre,
                                     CLI::AppFormatMode modo) const {
  // Sub mode is a command shown inside another command's full help, so it gets the compact
  // expanded form.
  if (modo == CLI::AppFormatMode::Sub) return make_expanded(app);
  std::ostringstream s;
  s << make_usage(app, nombre);
  if (const auto t = textos_.find(app); t != textos_.end()) {
    // The hand-written text gets no newline added after it, unlike the description, so it must end
    // with its own.
    s << '\n' << t->second;
  } else if (const std::string d = app->get_description(); !d.empty()) {
    s << '\n' << d << '\n';
  }
  s << make_positionals(app) << Grupos(app, modo) << make_subcommands(app, modo);
  if (const std::string f = make_footer(app); !f.empty()) s << '\n' << f;
  return s.str();
}

std::shared_ptr<TFormatoAyuda> PrepararLinea(CLI::App& app, const std::string& descripcion) {
  auto formato = std::make_shared<TFormatoAyuda>();
  app.formatter(formato);
  app.description(descripcion);
  // Putting help and version in "Opciones" makes them appear through Grupos with the other
  // options.
  app.set_help_flag("-h,--help", "esta ayuda")->group("Opciones");
  app.set_version_flag("--version", std::string(app.get_name()) + " " + VersionVeltra(),
                       "la versión del programa")
      ->group("Opciones");
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Unknown arguments are kept and reported in Spanish after the parse.
  app.allow_extras();
  return formato;
}

bool AnalizarLinea(CLI::App& app, const std::vector<std::string>& args, std::ostream& salida) {
  // CLI11's vector overload of parse takes the arguments in reverse order, with the first argument
  // last.
  std::vector<std::string> pila(args.rbegin(), args.rend());
  try {
    app.parse(pila);
  } catch (const CLI::CallForHelp&) {
    salida << app.help();
    return false;
  } catch (const CLI::CallForAllHelp&) {
    salida << app.help("", CLI::AppFormatMode::All);
    return false;
  } catch (const CLI::CallForVersion& v) {
    salida << v.what() << '\n';
    return false;
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string m = e.what();
    if (const auto d = m.find(':');
        d != std::string::npos && m.find("missing") != std::string::npos) {
      throw ExcepcionUso("falta el valor de la opción " + m.substr(0, d));
    }
    if (const auto f = m.find(" was given a disallowed flag override"); f != std::string::npos) {
      const std::string nombre = m.substr(0, f);
      // Adds "--" when the name in the message has no leading '-'.
      throw ExcepcionUso(std::string("la opción ") + (nombre.rfind('-', 0) == 0 ? "" : "--") +
                         nombre + " no lleva valor");
    }
    throw ExcepcionUso("línea de órdenes no válida: " + m);
  } catch (const CLI::ParseError& e) {
    throw ExcepcionUso("línea de órdenes no válida: " + std::string(e.what()));
  }
  ValoresSinOpciones(app);
  // remaining(true) also gathers the leftovers of subcommands; only the first is reported.
  const std::vector<std::string> sobrantes = app.remaining(true);
  if (!sobrantes.empty()) throw ExcepcionUso(MotivoSobrante(app, sobrantes.front()));
  return true;
}

TFormatos FormatosDeLaLinea(const std::string& opcion) {
  // The match is exact and case-sensitive.
  if (opcion == "iso") return FormatosIso();
  if (opcion == "regionales") return FormatosDelEntorno();
  if (!opcion.empty()) {
    throw ExcepcionUso("valor no válido para --formatos: '" + opcion + "' (iso o regionales)");
  }
  const char* v = std::getenv("VELTRA_FORMATOS");
  // An explicit option wins over the environment variable, which chooses regional formats when set
  // to any non-empty value.
  return v != nullptr && v[0] != '\0' ? FormatosDelEntorno() : FormatosIso();
}
