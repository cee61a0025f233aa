#include "uscada_zona.h"

#include <date/tz.h>

#include <chrono>

#include "errores.h"

namespace scada {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kEpoca = 25569LL * 86400;

const date::time_zone* Zona(const void* z) { return static_cast<const date::time_zone*>(z); }

// The instants a local stamp stands for, from the zone's answer for it.
TZonaHoraria::TInstante Resolver(const date::local_info& i, std::int64_t local) {
  const auto utc = [local](const date::sys_info& s) {
    return local - std::chrono::duration_cast<std::chrono::seconds>(s.offset).count();
  };
  switch (i.result) {
    case date::local_info::ambiguous:
      return {TZonaHoraria::TTipo::Repetida, utc(i.first), utc(i.second)};
    case date::local_info::nonexistent:
      return {TZonaHoraria::TTipo::Inexistente, 0, 0};
    default:
      return {TZonaHoraria::TTipo::Unica, utc(i.first), utc(i.first)};
  }
}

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
    hora_ = hora;
    const date::local_seconds base{std::chrono::seconds(hora * 3600 - kEpoca)};
    const date::local_info i = Zona(zona_)->get_info(base);
    const date::local_info ultimo = Zona(zona_)->get_info(base + std::chrono::seconds(3599));
    // An hour a change cuts through is asked stamp by stamp.
    partida_ = ultimo.result != i.result || ultimo.first.offset != i.first.offset;
    cache_ = Resolver(i, hora * 3600);
  }
  if (partida_) {
    return Resolver(
        Zona(zona_)->get_info(date::local_seconds{std::chrono::seconds(local - kEpoca)}), local);
  }
  TInstante r = cache_;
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
