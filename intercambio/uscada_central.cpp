#include "uscada_central.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "errores.h"
#include "fechas.h"
#include "numtext.h"
#include "uscada_grilla.h"

namespace scada {

namespace {

// The rated power (MW) of every turbine when it is known (the option, or the model's turbines, all
// alike); 0 otherwise. A turbine's rating is never guessed from its readings.
NReal NominalConocida(const TOpcionesScada& o) {
  if (o.potencia_nominal_mw > 0) return o.potencia_nominal_mw;
  if (o.potencias_modelo_mw.empty()) return 0;
  const auto [menor, mayor] =
      std::minmax_element(o.potencias_modelo_mw.begin(), o.potencias_modelo_mw.end());
  return *menor > 0 && *menor == *mayor ? *menor : 0;
}

// The rated power (MW) of every turbine, which caps its own set-point in the farm's; `donde` names
// the set-point column that needs it.
NReal NominalDeLosMolinos(const TOpcionesScada& o, const std::string& donde, std::size_t n) {
  if (const NReal nominal = NominalConocida(o); nominal > 0) return nominal;
  const std::string motivo = donde + ": la consigna de la central es la suma de las de sus " +
                             IntATexto(static_cast<std::int64_t>(n)) +
                             " molinos, cada una hasta la potencia nominal del suyo";
  const auto [menor, mayor] =
      std::minmax_element(o.potencias_modelo_mw.begin(), o.potencias_modelo_mw.end());
  if (o.potencias_modelo_mw.empty() || !(*menor > 0)) {
    throw Excepcion(motivo +
                    ", que no conozco: indique --potencia-nominal (MW de un molino) o la central "
                    "de un modelo con --central");
  }
  if (*menor != *mayor) {
    throw Excepcion(motivo + ", y los molinos de " + o.modelo + " no son iguales (de " +
                    RealAGeneral(*menor) + " a " + RealAGeneral(*mayor) +
                    " MW): indique --potencia-nominal si los de estos archivos lo son");
  }
  return *menor;
}

// A turbine whose set-point is below 99 % of its rating is held down, as the models take a farm's.
bool Sujeto(NReal consigna, NReal nominal) { return consigna < 0.99 * nominal; }

// Whether the turbines' set-point columns are the farm's set-point written on each turbine's row:
// at every step every turbine that gives one gives the same, and it passes a turbine's rating
// somewhere (or no rating is known to tell). Turbines held each at its own set-point differ from
// one another at some step; one set-point shared by all of them stays within a turbine's rating.
bool ConsignaRepetida(const std::vector<TVistaFuente>& vm, NReal nominal) {
  bool supera = false;
  const std::size_t pasos = vm.empty() ? 0 : vm[0].fila.size();
  for (std::size_t k = 0; k < pasos; ++k) {
    NReal primera = std::numeric_limits<NReal>::quiet_NaN();
    for (const TVistaFuente& m : vm) {
      const NReal c = m.Valor(k, mCgm);
      if (std::isnan(c)) continue;
      if (std::isnan(primera)) {
        primera = c;
      } else if (std::fabs(c - primera) > 1e-9 * std::max<NReal>(1, std::fabs(primera))) {
        return false;
      }
      supera = supera || c > 1.01 * nominal;
    }
  }
  return !(nominal > 0) || supera;
}

// The farm's set-point at each step: a column of the farm's own (the mast's, or the only
// turbine's), else the turbines' own set-points summed, each capped at the turbine's rating.
class TConsignaCentral {
 public:
  TConsignaCentral(const std::vector<TFuente>& molinos, const TFuente& viento,
                   const TVistaFuente& vv, const TVistaFuente* vc,
                   const std::vector<TVistaFuente>& vm, const TOpcionesScada& o,
                   std::vector<std::string>& supuestos)
      : vm_(vm), neutra_(o.potencia_autorizada_mw > 0 ? o.potencia_autorizada_mw : 1e6) {
    bool viento_de_molino = false;
    for (const TFuente& f : molinos) viento_de_molino = viento_de_molino || &f == &viento;
    bool por_estado = false;
    for (const TVistaFuente& m : vm) por_estado = por_estado || m.Tiene(mEstadoRestringido);
    if (!viento_de_molino && vv.Tiene(mCgm)) {
      central_ = &vv;
    } else if (vc != nullptr && vc->Tiene(mCgm)) {
      central_ = vc;
      supuestos.push_back(vc->f->donde_consigna + ": consigna de la central");
    } else if (vm.size() == 1 && vm[0].Tiene(mCgm)) {
      central_ = &vm[0];
    }
    std::size_t con_consigna = 0;
    const TFuente* primera = nullptr;
    for (const TFuente& f : molinos) {
      if (f.indice[mCgm] < 0) continue;
      ++con_consigna;
      if (primera == nullptr) primera = &f;
    }
    por_molino_ = central_ == nullptr && con_consigna > 0;
    if (por_molino_ && ConsignaRepetida(vm, NominalConocida(o))) {
      por_molino_ = false;
      repetida_ = true;
      central_ = &vm[static_cast<std::size_t>(primera - molinos.data())];
      supuestos.push_back(primera->donde_consigna +
                          ": la misma consigna en cada molino que la da, tomada como la de la "
                          "central");
    } else if (por_molino_) {
      nominal_ = NominalDeLosMolinos(o, primera->donde_consigna, molinos.size());
      supuestos.push_back(
          "consigna de la central: suma de las de los " +
          IntATexto(static_cast<std::int64_t>(molinos.size())) + " molinos, cada una hasta " +
          RealAGeneral(nominal_) + " MW (" +
          (o.potencia_nominal_mw > 0 ? std::string("--potencia-nominal")
                                     : "del modelo " + o.modelo) +
          "); un molino sin consigna cuenta con su potencia nominal; sin ninguno por debajo del "
          "99 % de ella, la central sin consigna (" +
          RealAGeneral(neutra_) + " MW)");
    } else if (central_ == &vv && con_consigna > 0) {
      supuestos.push_back("consigna del mástil; las de los molinos no se usan");
    } else if (central_ == nullptr && por_estado) {
      por_estado_ = true;
      nominal_ = NominalDeLosMolinos(o, "el estado de los molinos", molinos.size());
      supuestos.push_back(
          "consigna de la central por el estado de los molinos: en los pasos en que alguno está "
          "restringido, la suma de lo que produce cada molino restringido y de la nominal (" +
          RealAGeneral(nominal_) + " MW) de los demás");
    } else if (central_ == nullptr) {
      supuestos.push_back(
          o.potencia_autorizada_mw > 0
              ? "sin consigna: la potencia autorizada, " + RealAGeneral(neutra_) + " MW"
              : "sin consigna: 1000000 MW (sin límite; indique --potencia-autorizada)");
    }
  }

  // The farm's set-point at step k; the neutral value when none is in force.
  [[nodiscard]] NReal Valor(std::size_t k) const {
    if (por_estado_) {
      // A turbine held down by the grid produced what it was let produce.
      NReal suma = 0;
      bool sujeta = false;
      for (const TVistaFuente& m : vm_) {
        const bool r = m.Valor(k, mEstadoRestringido) > 0.5;
        const NReal p = m.Valor(k, mPot);
        suma += r && !std::isnan(p) ? std::min(std::max<NReal>(p, 0), nominal_) : nominal_;
        sujeta = sujeta || r;
      }
      return sujeta ? suma : neutra_;
    }
    if (por_molino_) {
      // A turbine without a set-point in this step runs free up to its rating; the farm is held
      // only while one of its turbines is.
      NReal suma = 0;
      bool sujeta = false;
      for (const TVistaFuente& m : vm_) {
        const NReal c = m.Valor(k, mCgm);
        suma += std::isnan(c) ? nominal_ : std::min(c, nominal_);
        sujeta = sujeta || Sujeto(c, nominal_);
      }
      return sujeta ? suma : neutra_;
    }
    NReal c = central_ != nullptr ? central_->Valor(k, mCgm) : neutra_;
    // Written on every turbine's row, it is read from any turbine that gives it in the step.
    for (std::size_t i = 0; repetida_ && std::isnan(c) && i < vm_.size(); ++i) {
      c = vm_[i].Valor(k, mCgm);
    }
    return std::isnan(c) ? neutra_ : c;  // an empty set-point cell means none in force
  }
  // Whether turbine i is held down at step k, where the farm's set-point is `cgm`: by its own
  // set-point, or by the farm's.
  [[nodiscard]] bool MolinoSujeto(std::size_t i, std::size_t k, NReal cgm) const {
    if (vm_[i].Valor(k, mEstadoRestringido) > 0.5) return true;
    if (por_estado_) return false;
    if (por_molino_) return Sujeto(vm_[i].Valor(k, mCgm), nominal_);
    return central_ != nullptr && cgm < neutra_ - 0.5;
  }

 private:
  const std::vector<TVistaFuente>& vm_;
  const TVistaFuente* central_ = nullptr;
  bool por_molino_ = false;
  bool por_estado_ = false;
  bool repetida_ = false;
  NReal nominal_ = 0;
  NReal neutra_;
};

}  // namespace

TSeriesSas SeriesDeLaCentral(const std::vector<TFuente>& molinos, const TFuente& viento,
                             const TFuente* central, std::int64_t desde, std::size_t pasos,
                             const TOpcionesScada& o, TResumenScada& r) {
  TVistaFuente vv;
  vv.Preparar(viento, desde, pasos);
  TVistaFuente vista_central;
  const TVistaFuente* vc = nullptr;
  if (central != nullptr) {
    vista_central.Preparar(*central, desde, pasos);
    vc = &vista_central;
  }
  std::vector<TVistaFuente> vm(molinos.size());
  for (std::size_t i = 0; i < molinos.size(); ++i) vm[i].Preparar(molinos[i], desde, pasos);

  const bool dens = vv.Tiene(mDens) && !vv.Tiene(mTemp);
  if (vv.Tiene(mDens) && vv.Tiene(mTemp))
    r.supuestos.push_back("densidad del aire no usada: hay temperatura");
  if (dens) {
    r.supuestos.push_back("densidad del aire llevada a la temperatura que la da a 1013.25 hPa y " +
                          std::string(vv.Tiene(mHum) ? "la humedad medida" : "50 % de humedad"));
  } else {
    if (!vv.Tiene(mTemp)) r.supuestos.push_back("sin temperatura: 15 °C");
    if (!vv.Tiene(mPre)) r.supuestos.push_back("sin presión: 1013.25 hPa");
  }
  if (!vv.Tiene(mHum)) r.supuestos.push_back("sin humedad: 50 %");
  const TConsignaCentral consigna(molinos, viento, vv, vc, vm, o, r.supuestos);
  std::size_t con_estado = 0;
  for (const TVistaFuente& m : vm) con_estado += m.Tiene(mEstadoDisponible) ? 1U : 0U;
  if (con_estado > 0) {
    r.supuestos.push_back("disponibilidad de los " +
                          IntATexto(static_cast<std::int64_t>(con_estado)) +
                          " molinos con estado: por su código en los pasos que lo tienen");
  }
  // Availability measured per turbine is the farm's as their mean: one turbine's would stand for
  // the farm. Where only some measure it, the others count with what is computed for them (1 when
  // reporting and producing, ...), in the measured ones' scale: per unit, or percent when a
  // measured value passes 1.5.
  std::size_t con_disponibilidad = 0;
  for (const TVistaFuente& m : vm) con_disponibilidad += m.Tiene(mFdisp) ? 1U : 0U;
  const bool disponibilidad_parcial = con_disponibilidad > 0 && con_disponibilidad < vm.size();
  NReal escala_disponible = 1;
  for (const TFuente& f : molinos) {
    if (!disponibilidad_parcial || f.indice[mFdisp] < 0) continue;
    for (std::size_t j = static_cast<std::size_t>(f.indice[mFdisp]); j < f.media.size();
         j += static_cast<std::size_t>(f.ancho)) {
      if (f.media[j] > 1.5) escala_disponible = 100;
    }
  }
  if (disponibilidad_parcial) {
    r.supuestos.push_back("disponibilidad: media de la de los " +
                          IntATexto(static_cast<std::int64_t>(con_disponibilidad)) +
                          " molinos que la miden y, para los " +
                          IntATexto(static_cast<std::int64_t>(vm.size() - con_disponibilidad)) +
                          " que no, " + RealAGeneral(escala_disponible) +
                          " si informan y producen (o con viento bajo " +
                          RealAGeneral(o.velocidad_arranque) + " m/s), 0 si no");
  } else if (con_disponibilidad > 1) {
    r.supuestos.push_back("disponibilidad: media de la de los " +
                          IntATexto(static_cast<std::int64_t>(con_disponibilidad)) +
                          " molinos que la miden (0 en los pasos en que un molino no informa)");
  }
  if (con_disponibilidad == 0 && !vv.Tiene(mFdisp)) {
    r.supuestos.push_back("disponibilidad: parte de los " +
                          IntATexto(static_cast<std::int64_t>(molinos.size())) +
                          " molinos que informan y producen (o con viento bajo " +
                          RealAGeneral(o.velocidad_arranque) + " m/s)");
  }

  TSeriesSas s;
  s.inicio = static_cast<NReal>(desde / kDia) + CodificarHora(static_cast<int>(desde % kDia / 3600),
                                                              static_cast<int>(desde % 3600 / 60),
                                                              static_cast<int>(desde % 60), 0);
  for (auto& v : s.series) v.resize(pasos);
  const NReal nan = std::numeric_limits<NReal>::quiet_NaN();
  std::vector<bool> disponible(vm.size());
  for (std::size_t k = 0; k < pasos; ++k) {
    NReal vel = vv.Valor(k, mVel), dir = vv.Valor(k, mDir);
    NReal temp = vv.Tiene(mTemp) ? vv.Valor(k, mTemp) : 15;
    NReal pre = vv.Tiene(mPre) ? vv.Valor(k, mPre) : 1013.25;
    NReal hum = vv.Tiene(mHum) ? vv.Valor(k, mHum) : 50;
    if (dens) {
      const NReal rho = vv.Valor(k, mDens);
      pre = 1013.25;
      temp = std::isnan(rho) || std::isnan(hum) ? nan : TemperaturaEquivalente(rho, hum);
    }
    const NReal cgm = consigna.Valor(k);
    NReal pe = 0;
    int informan = 0, disponibles = 0;
    std::fill(disponible.begin(), disponible.end(), false);
    for (std::size_t i = 0; i < vm.size(); ++i) {
      const NReal p = vm[i].Valor(k, mPot);
      if (std::isnan(p)) continue;
      pe += p;
      ++informan;
      NReal v = vm[i].Tiene(mVel) ? vm[i].Valor(k, mVel) : vel;
      if (std::isnan(v)) v = vel;
      const NReal por_codigo = vm[i].Valor(k, mEstadoDisponible);
      disponible[i] = std::isnan(por_codigo) ? p > 0 || consigna.MolinoSujeto(i, k, cgm) ||
                                                   (!std::isnan(v) && v < o.velocidad_arranque)
                                             : por_codigo >= 0.5;
      if (disponible[i]) ++disponibles;
    }
    NReal fd = static_cast<NReal>(disponibles) / static_cast<NReal>(vm.size());
    if (con_disponibilidad > 0) {
      // A turbine without a row counts as unavailable; an empty cell is left out.
      NReal suma = 0;
      std::size_t cuenta = 0;
      for (std::size_t i = 0; i < vm.size(); ++i) {
        const TVistaFuente& m = vm[i];
        if (!m.Tiene(mFdisp)) {
          suma += disponible[i] ? escala_disponible : 0;
          ++cuenta;
          continue;
        }
        const NReal a = m.Hay(k) ? m.Valor(k, mFdisp) : 0;
        if (std::isnan(a)) continue;
        suma += a;
        ++cuenta;
      }
      fd = cuenta > 0 ? suma / static_cast<NReal>(cuenta) : nan;
    } else if (vv.Tiene(mFdisp)) {
      fd = vv.Valor(k, mFdisp);
    } else if (vc != nullptr && vc->Tiene(mFdisp)) {
      fd = vc->Valor(k, mFdisp);
    }
    if (informan == 0) pe = nan;
    const NReal valores[kNSeriesSas] = {
        vel, dir, pe, temp, pre, hum, cgm, fd, static_cast<NReal>(informan)};
    const bool hueco = std::isnan(vel) || std::isnan(dir) || std::isnan(pe);
    if (hueco) ++r.huecos;
    for (int j = 0; j < kNSeriesSas; ++j) {
      NReal x = valores[j];
      if (std::isnan(x) || (hueco && j != kSasNMolinos)) x = kValorHueco;
      s.series[static_cast<std::size_t>(j)][k] = x;
    }
  }
  return s;
}

}  // namespace scada
