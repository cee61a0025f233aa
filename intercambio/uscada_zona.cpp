#include "uscada_zona.h"

#include <date/tz.h>

#include <chrono>

#include "errores.h"

namespace scada {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kEpoca = 25569LL * 86400;

const date::time_zone* Zona(const void* z) { return static_cast<const date::time_zone*>(z); }

}  // namespace

TZonaHoraria::TZonaHoraria(const std::string& nombre) : nombre_(nombre) {
  try {
    zona_ = date::locate_zone(nombre);
  } catch (const std::exception&) {
    throw Excepcion("Zona horaria desconocida «" + nombre +
                    "»: indique un nombre de la base de zonas (p. ej. Europe/Madrid, UTC)");
  }
}

TZonaHoraria::TInstante TZonaHoraria::AUTC(std::int64_t local) const {
  // Offsets change on whole hours or half hours at most once an hour: one look-up an hour.
  const std::int64_t hora = local >= 0 ? local / 3600 : -((-local + 3599) / 3600);
  if (hora != hora_) {
    const date::local_seconds base{std::chrono::seconds(hora * 3600 - kEpoca)};
    const date::local_info i = Zona(zona_)->get_info(base);
    cache_ = {};
    const auto utc = [&](const date::sys_info& s) {
      return hora * 3600 - std::chrono::duration_cast<std::chrono::seconds>(s.offset).count();
    };
    switch (i.result) {
      case date::local_info::unique:
        cache_ = {TTipo::Unica, utc(i.first), utc(i.first)};
        break;
      case date::local_info::ambiguous:
        cache_ = {TTipo::Repetida, utc(i.first), utc(i.second)};
        break;
      case date::local_info::nonexistent:
        cache_ = {TTipo::Inexistente, 0, 0};
        break;
    }
    hora_ = hora;
    // An hour a change cuts through is asked stamp by stamp.
    const date::local_seconds fin = base + std::chrono::hours(1);
    if (Zona(zona_)->get_info(fin - std::chrono::seconds(1)).result != i.result ||
        (i.result == date::local_info::unique &&
         Zona(zona_)->get_info(fin - std::chrono::seconds(1)).first.offset != i.first.offset)) {
      hora_ = INT64_MIN;
    }
  }
  TInstante r = cache_;
  if (hora_ == INT64_MIN) {
    const date::local_seconds t{std::chrono::seconds(local - kEpoca)};
    const date::local_info i = Zona(zona_)->get_info(t);
    const auto utc = [&](const date::sys_info& s) {
      return local - std::chrono::duration_cast<std::chrono::seconds>(s.offset).count();
    };
    if (i.result == date::local_info::unique) return {TTipo::Unica, utc(i.first), utc(i.first)};
    if (i.result == date::local_info::ambiguous)
      return {TTipo::Repetida, utc(i.first), utc(i.second)};
    return {TTipo::Inexistente, 0, 0};
  }
  const std::int64_t dentro = local - hora * 3600;
  r.primero += dentro;
  r.segundo += dentro;
  return r;
}

int TZonaHoraria::CambiosEntre(std::int64_t desde, std::int64_t hasta) const {
  int n = 0;
  date::sys_seconds t{std::chrono::seconds(desde - kEpoca)};
  const date::sys_seconds fin{std::chrono::seconds(hasta - kEpoca)};
  for (int guarda = 0; guarda < 10000; ++guarda) {
    const date::sys_info i = Zona(zona_)->get_info(t);
    if (i.end > fin) break;
    t = i.end;
    ++n;
  }
  return n;
}

}  // namespace scada
