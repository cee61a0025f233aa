// The theoretical model in the farm database: loading (creating the model rows the first time),
// supercentrals and the update of the parameters.
#include <limits>
#include <vector>

#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "uDataSetGenerico.h"
#include "ubloquestexto.h"
#include "uparques_modeloteorico.h"
#include "urosx.h"
#include "utokens.h"

namespace {

// A real inside an SQL text: the shortest general form in the neutral format that reads back as the
// same double. A value that is not finite would read as an identifier ("NAN"), so it never gets
// there.
std::string SQLReal(NReal x) {
  VerificarFinito(x);
  return RealAGeneralExacto(x);
}

std::string SQLEntero(std::int64_t v) { return IntATexto(v); }

std::string ConsultaModelo(std::int64_t central) {
  return "SELECT * FROM modelo_teorico WHERE central = " + SQLEntero(central) +
         " ORDER BY dt_creacion DESC LIMIT 1";
}

std::string InsercionModelo(std::int32_t nid_modelo, std::int64_t central) {
  return "INSERT INTO modelo_teorico (nid, central, dt_creacion, dt_actualizacion )  VALUES ( " +
         SQLEntero(nid_modelo) + ", " + SQLEntero(central) + ", now(), now() )";
}

// The turbine count of a central. A count that cannot be read stops the load: it never reads as
// "no turbines".
std::int32_t ContarMolinos(TDBrosxCon& conexion, std::int32_t central) {
  const std::unique_ptr<TResultadoQuery> r =
      conexion.QueryOrThrow("SELECT count(*) FROM molinos WHERE nidcentral=" + SQLEntero(central));
  const std::string texto = r->nRows > 0 && r->nCols > 0 ? r->Valor(0, 0) : std::string();
  std::int32_t n = -1;
  if (!TextoAEnteroOk(texto, n) || n < 0) {
    throw Excepcion("No se pudo contar los molinos de la central " + SQLEntero(central) +
                    ": la pasarela respondió '" + texto + "'");
  }
  return n;
}

// The efficiency of a turbine in a model: -1 when the model has no row for it. A failed query
// stops the load instead of reading as -1.
NReal EthaDelMolino(TDBrosxCon& conexion, std::int32_t nid_modelo, std::int32_t nid_molino) {
  const std::unique_ptr<TResultadoQuery> r = conexion.QueryOrThrow(
      "SELECT etha FROM modelo_teorico_etha_molinos WHERE nid_modelo = " + SQLEntero(nid_modelo) +
      " AND nid_molino = " + SQLEntero(nid_molino));
  const std::string texto = r->nRows > 0 && r->nCols > 0 ? r->Valor(0, 0) : std::string();
  if (texto.empty()) return -1.0;
  NReal v = 0;
  if (!TextoARealArchivo(texto, v)) {
    throw ExcepcionConversion("'" + texto + "' is not a valid floating point value");
  }
  return v;
}

// The first n turbines of the central, in record order, appended to `molinos`. A farm without
// turbines is a farm whose import stopped halfway: a model of it would be empty.
void LeerMolinos(TDBrosxCon& conexion, std::int32_t central, std::int32_t n,
                 std::vector<std::unique_ptr<TMolino>>& molinos) {
  if (n == 0) {
    throw Excepcion("La central " + SQLEntero(central) +
                    " está a medio importar: no tiene molinos en la base de datos. Bórrela con "
                    "'modelado_ro reparar --central " +
                    SQLEntero(central) + "' e impórtela de nuevo");
  }
  const std::unique_ptr<TResultadoQuery> t =
      conexion.QueryOrThrow("SELECT * FROM molinos WHERE nidcentral=" + SQLEntero(central));
  for (std::int32_t i = 0; i < n; ++i) {
    (void)ClaveDelRegistro(*t, "molinos", "nidcentral", central);
    molinos.push_back(TMolino::CrearDesdeRegistro(conexion, *t));
    t->Next();
  }
}

// The station correction series as a modelo_teorico row holds it: the vector text form, or a
// single number, which is the mean of an 11-coefficient series.
TVectR EthaMeteoDeTexto(const std::string& texto) {
  if (texto.find('|') != std::string::npos) return TVectR(texto);
  TVectR v(11);
  v.poner(1, StrToReal(texto));
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMolino

std::unique_ptr<TMolino> TMolino::CrearDesdeRegistro(TDBrosxCon& conexion, TDataSetGenerico& r) {
  const TFormatosNeutros neutros;
  // 1. the turbine's keys and its number in the farm.
  const std::int32_t id = ClaveDelRegistro(r, "molinos", "nid");
  const std::int32_t id_curva = ClaveDelRegistro(r, "molinos", "nid_curvaaero");
  const std::int32_t id_central = ClaveDelRegistro(r, "molinos", "nidcentral");
  const std::int32_t numero = r.FieldByName("nro").AsInteger(0);
  // 2. its power curve, read from the database.
  std::unique_ptr<TCurvaAerogen> c = TCurvaAerogen::CrearDesdeDB(conexion, id_curva);
  // 3. its efficiency and its UTM position.
  const NReal e = r.FieldByName("etha").AsFloat(0);
  const char zona = ZonaDeTexto(r.FieldByName("zona_utm").AsString());
  const NReal este = r.FieldByName("xe").AsFloat(0);
  const NReal norte = r.FieldByName("yn").AsFloat(0);
  const TPosicion pos(r.FieldByName("huso_utm").AsInteger(0), zona, este, norte);
  return std::make_unique<TMolino>(id, numero, id_curva, id_central, std::move(c), e, pos);
}

// ---------------------------------------------------------------------------------------------
// TParque_ModeloTeorico

namespace {

// Parameters of an existing model from its modelo_teorico record.
void LeerParametros(TParque_ModeloTeorico& p, TDataSetGenerico& m) {
  p.nid_modelo_teorico = ClaveDelRegistro(m, "modelo_teorico", "nid");
  (void)ClaveDelRegistro(m, "modelo_teorico", "central", p.nid_central);
  // A model row without its parameters is one whose first load stopped halfway: every value
  // would read as 0 and the model would be nonsense.
  if (m.FieldByName("n_sectores_dir").AsString().empty() ||
      m.FieldByName("meteo_etha").AsString().empty()) {
    throw Excepcion("El modelo teórico " + SQLEntero(p.nid_modelo_teorico) + " de la central " +
                    SQLEntero(p.nid_central) +
                    " está a medio crear (sin parámetros). Bórrelo con 'modelado_ro reparar "
                    "--central " +
                    SQLEntero(p.nid_central) + "' y vuelva a bajarlo");
  }
  p.n_sectores_dir = m.FieldByName("n_sectores_dir").AsInteger(0);
  p.alfa_terreno = m.FieldByName("alfa_terreno").AsFloat(0);
  p.gamma_atmosfera = m.FieldByName("gamma_atmosfera").AsFloat(0);
  p.fpv3pe = m.FieldByName("fpv3pe").AsFloat(0);
  p.factor_perdidas = m.FieldByName("factor_perdidas").AsFloat(0);
  p.potencia_autorizada_mw = m.FieldByName("potencia_autorizada_mw").AsFloat(0);
  p.potencia_nominal = m.FieldByName("potencia_nominal").AsFloat(0);
  p.meteo_etha = EthaMeteoDeTexto(m.FieldByName("meteo_etha").AsString());
  p.grilla_rotada_dx = m.FieldByName("grilla_rotada_dx").AsFloat(0);
  p.grilla_rotada_dy = m.FieldByName("grilla_rotada_dy").AsFloat(0);
  p.grilla_rotada_margen_dx = m.FieldByName("grilla_rotada_margen_dx").AsFloat(0);
  p.meteo_utm_zona = ZonaDeTexto(m.FieldByName("meteo_utm_zona").AsString());
  p.meteo_utm_huso = m.FieldByName("meteo_utm_huso").AsInteger(0);
  p.meteo_utm_xe = m.FieldByName("meteo_utm_xe").AsFloat(0);
  p.meteo_utm_yn = m.FieldByName("meteo_utm_yn").AsFloat(0);
  p.meteo_cota = m.FieldByName("meteo_cota").AsFloat(0);
}

// The farm's newest stored model parameters into `p`; false, reading nothing, when the farm has no
// model row yet.
bool LeerModeloGuardado(TDBrosxCon& conexion, TParque_ModeloTeorico& p) {
  const std::unique_ptr<TResultadoQuery> m = conexion.QueryOrThrow(ConsultaModelo(p.nid_central));
  if (m->nRows <= 0) return false;
  LeerParametros(p, *m);
  return true;
}

// The parameters a new model starts with (the station is set by the caller).
void ParametrosPorDefecto(TParque_ModeloTeorico& p) {
  p.n_sectores_dir = 72;
  p.alfa_terreno = 0.5;
  p.gamma_atmosfera = 0.4;
  p.fpv3pe = 1.8;
  p.factor_perdidas = 0.035;
  p.meteo_etha = TVectR(11);
  p.meteo_etha.poner(1, 1.0);
  p.grilla_rotada_dx = 9;
  p.grilla_rotada_dy = 1;
  p.grilla_rotada_margen_dx = 1000;
}

// The station of a new model from a record that holds it (centrales, or a member's model).
void LeerEstacion(TParque_ModeloTeorico& p, TDataSetGenerico& r) {
  p.meteo_utm_zona = ZonaDeTexto(r.FieldByName("meteo_utm_zona").AsString());
  p.meteo_utm_huso = r.FieldByName("meteo_utm_huso").AsInteger(0);
  p.meteo_utm_xe = r.FieldByName("Meteo_UTM_xe").AsFloat(0);
  p.meteo_utm_yn = r.FieldByName("meteo_utm_yn").AsFloat(0);
  p.meteo_cota = r.FieldByName("meteo_cota").AsFloat(0);
}

}  // namespace

void TParque_ModeloTeorico::TerminarCargaDB(TDBrosxCon& conexion, bool nuevo) {
  if (nuevo) {
    // 7. a new model's rows: the model itself, one efficiency row per turbine (1, which is what
    // each turbine then holds) and the parameters, all in one batch, so the database never holds
    // a model without its parameters or its turbines.
    for (auto& m : molinos) m->etha = 1;
    CalcularPosicionesRelativas();
    nid_modelo_teorico = conexion.NextNid("modelo_teorico");
    std::vector<std::string> lote{InsercionModelo(nid_modelo_teorico, nid_central)};
    for (const auto& m : molinos) {
      lote.push_back(
          "INSERT INTO modelo_teorico_etha_molinos ( nid_modelo, nid_molino, etha ) VALUES ( " +
          SQLEntero(nid_modelo_teorico) + ", " + SQLEntero(m->nid) + ", 1 )");
    }
    for (std::string& s : SentenciasActualizacion()) lote.push_back(std::move(s));
    conexion.EjecutarLote(lote);
  } else {
    // 8. a turbine without its row in this model gets -1.
    for (auto& m : molinos) m->etha = EthaDelMolino(conexion, nid_modelo_teorico, m->nid);
    // 9. the turbines' offsets from the model's station, which the turbines' UTM positions give.
    CalcularPosicionesRelativas();
  }
  PrepararDerivados();
}

std::unique_ptr<TParque_ModeloTeorico> TParque_ModeloTeorico::CrearDesdeDB(TDBrosxCon& conexion,
                                                                           TDataSetGenerico& c) {
  const TFormatosNeutros neutros;
  std::unique_ptr<TParque_ModeloTeorico> p(new TParque_ModeloTeorico());
  // 1. the farm's key and name from its centrales record.
  p->nid_central = ClaveDelRegistro(c, "centrales", "nid");
  p->nombre = c.FieldByName("centralgeneradora").AsString();
  // 2.-5. the stored parameters, or, for a farm without a model, the default ones with the farm's
  // authorised power and its station.
  const bool nuevo = !LeerModeloGuardado(conexion, *p);
  if (nuevo) {
    ParametrosPorDefecto(*p);
    p->potencia_autorizada_mw = c.FieldByName("potencia_autorizada_mw").AsFloat(0);
    p->potencia_nominal = p->potencia_autorizada_mw;
    LeerEstacion(*p, c);
  }
  // 6. every read is done before the first row is written, so a failure leaves no half-made model
  // in the database.
  LeerMolinos(conexion, p->nid_central, ContarMolinos(conexion, p->nid_central), p->molinos);
  p->TerminarCargaDB(conexion, nuevo);
  return p;
}

std::unique_ptr<TParque_ModeloTeorico> TParque_ModeloTeorico::CrearSuperparque(
    TDBrosxCon& conexion, std::int32_t central_meteo, const std::vector<std::int32_t>& lista) {
  // Checks that need no database come first: nothing is asked or written for a bad list.
  if (lista.empty()) throw Excepcion("Superparque: la lista de centrales está vacía");
  bool con_estacion = false;
  for (const std::int32_t k : lista) con_estacion = con_estacion || k == central_meteo;
  if (!con_estacion) {
    throw Excepcion("Superparque: la central " + SQLEntero(central_meteo) +
                    " de la estación meteorológica no está en la lista de centrales");
  }
  // 1. two decimal digits per member (ambiguous beyond 99, kept: stored identifiers and folders
  // depend on it), computed wide so that an overflow is caught instead of wrapping.
  std::int64_t combinado = 0;
  for (const std::int32_t k : lista) {
    combinado = combinado * 100 + k;
    if (combinado > std::numeric_limits<std::int32_t>::max() ||
        combinado < std::numeric_limits<std::int32_t>::min()) {
      std::string texto;
      for (const std::int32_t j : lista) texto += (texto.empty() ? "" : ", ") + SQLEntero(j);
      throw Excepcion("Superparque: el identificador combinado de las centrales " + texto +
                      " no cabe en un entero de 32 bits");
    }
  }

  const TFormatosNeutros neutros;
  std::unique_ptr<TParque_ModeloTeorico> p(new TParque_ModeloTeorico());
  p->nombre = "Superparque";
  p->potencia_autorizada_mw = 0;
  p->potencia_nominal = 0;
  p->nid_central = static_cast<std::int32_t>(combinado);
  // 2.-4. the stored parameters, or, for a new combined farm, the default ones with the station of
  // the member that holds it and the names and powers of all members added up.
  const bool nuevo = !LeerModeloGuardado(conexion, *p);
  if (nuevo) {
    ParametrosPorDefecto(*p);
    for (const std::int32_t k : lista) {
      const std::unique_ptr<TResultadoQuery> mk =
          conexion.QueryOrThrow("SELECT * FROM modelo_teorico WHERE central = " + SQLEntero(k));
      if (mk->nRows <= 0) {
        throw Excepcion("Superparque: la central " + SQLEntero(k) +
                        " no tiene modelo teórico; cargarla antes de unirla");
      }
      (void)ClaveDelRegistro(*mk, "modelo_teorico", "central", k);
      if (k == central_meteo) LeerEstacion(*p, *mk);
      p->nombre += "_" + mk->FieldByName("central").AsString();
      p->potencia_autorizada_mw += mk->FieldByName("potencia_autorizada_mw").AsFloat(0);
      p->potencia_nominal += mk->FieldByName("potencia_nominal").AsFloat(0);
    }
  }
  // 5. the members' turbines one after another, in the order of the list.
  std::vector<std::int32_t> cuentas;
  for (const std::int32_t k : lista) cuentas.push_back(ContarMolinos(conexion, k));
  for (std::size_t i = 0; i < lista.size(); ++i) {
    LeerMolinos(conexion, lista[i], cuentas[i], p->molinos);
  }
  // 6. a new model's rows, the turbines' efficiencies, the offsets and the derived quantities, as
  // for a single farm.
  p->TerminarCargaDB(conexion, nuevo);
  return p;
}

void TParque_ModeloTeorico::ActualizarEnDB(TDBrosxCon& conexion) const {
  conexion.EjecutarLote(SentenciasActualizacion());
}

std::vector<std::string> TParque_ModeloTeorico::SentenciasActualizacion() const {
  const TFormatosNeutros neutros;
  // Every statement is composed before the first is sent: a value that cannot be written stops
  // the update before it changes anything.
  std::vector<std::string> sentencias;
  for (const auto& m : molinos) {
    sentencias.push_back("UPDATE modelo_teorico_etha_molinos SET etha = " + SQLReal(m->etha) +
                         " WHERE nid_modelo = " + SQLEntero(nid_modelo_teorico) +
                         " AND nid_molino = " + SQLEntero(m->nid));
  }
  for (int k = 1; k <= meteo_etha.n(); ++k) VerificarFinito(meteo_etha.elemento(k));
  sentencias.push_back(
      "UPDATE modelo_teorico SET n_sectores_dir= " + SQLEntero(n_sectores_dir) +
      ", alfa_terreno = " + SQLReal(alfa_terreno) +
      ", gamma_atmosfera = " + SQLReal(gamma_atmosfera) + ", fpv3pe = " + SQLReal(fpv3pe) +
      ", factor_perdidas = " + SQLReal(factor_perdidas) + ", potencia_autorizada_mw =" +
      SQLReal(potencia_autorizada_mw) + ", potencia_nominal = " + SQLReal(potencia_nominal) +
      ", meteo_etha = '" + meteo_etha.a_texto_exacto() + "', meteo_cota = " + SQLReal(meteo_cota) +
      ", grilla_rotada_dx = " + SQLReal(grilla_rotada_dx) +
      ", grilla_rotada_dy = " + SQLReal(grilla_rotada_dy) +
      ", grilla_rotada_margen_dx = " + SQLReal(grilla_rotada_margen_dx) + ", meteo_utm_zona = '" +
      ZonaUTM(meteo_utm_zona) + "'" + ", meteo_utm_huso = " + SQLEntero(meteo_utm_huso) +
      ", meteo_utm_xe = " + SQLReal(meteo_utm_xe) + ", meteo_utm_yn = " + SQLReal(meteo_utm_yn) +
      " WHERE nid = " + SQLEntero(nid_modelo_teorico));
  return sentencias;
}

namespace {

// The first column of every row of a query, as texts.
std::vector<std::string> Columna(TDBrosxCon& conexion, const std::string& sql) {
  const std::unique_ptr<TResultadoQuery> r = conexion.QueryOrThrow(sql);
  std::vector<std::string> v;
  if (r->nCols <= 0) return v;
  for (std::int32_t i = 0; i < r->nRows; ++i) v.push_back(r->Valor(i, 0));
  return v;
}

std::int32_t Cuenta(TDBrosxCon& conexion, const std::string& sql) {
  const std::vector<std::string> v = Columna(conexion, sql);
  std::int32_t n = -1;
  if (v.size() != 1 || !TextoAEnteroOk(v.front(), n) || n < 0) {
    throw Excepcion("La pasarela respondió '" + (v.empty() ? std::string() : v.front()) +
                    "' a un recuento: " + sql);
  }
  return n;
}

}  // namespace

std::string RepararCentralEnDB(TDBrosxCon& conexion, std::int32_t central) {
  const std::string c = SQLEntero(central);
  const std::int32_t filas_central =
      Cuenta(conexion, "SELECT count(*) FROM centrales WHERE nid = " + c);
  const std::int32_t molinos =
      Cuenta(conexion, "SELECT count(*) FROM molinos WHERE nidcentral = " + c);
  const std::int32_t modelos =
      Cuenta(conexion, "SELECT count(*) FROM modelo_teorico WHERE central = " + c);
  // Only an import stops between its centrales row and its turbines; a supercentral has turbines
  // of other centrales and no row of its own, and is never taken for a farm.
  const bool parque_a_medias =
      (filas_central > 0 && molinos == 0) || (filas_central == 0 && molinos > 0);
  std::vector<std::string> lote;
  std::string informe;
  if (parque_a_medias) {
    lote.push_back(
        "DELETE FROM modelo_teorico_etha_molinos WHERE nid_modelo IN (SELECT nid FROM "
        "modelo_teorico WHERE central = " +
        c + ")");
    lote.push_back("DELETE FROM modelo_teorico WHERE central = " + c);
    lote.push_back("DELETE FROM molinos WHERE nidcentral = " + c);
    lote.push_back("DELETE FROM centrales WHERE nid = " + c);
    informe += "Central " + c + ": parque a medio importar (" +
               (filas_central > 0 ? std::string("sin molinos")
                                  : IntATexto(molinos) + " molinos sin su fila de centrales") +
               ") borrado con sus " + IntATexto(modelos) +
               " modelos teóricos; impórtela de nuevo\n";
  } else {
    const std::vector<std::string> a_medias = Columna(
        conexion, "SELECT nid FROM modelo_teorico WHERE central = " + c +
                      " AND (n_sectores_dir IS NULL OR meteo_etha IS NULL OR meteo_etha = '') "
                      "ORDER BY nid");
    for (const std::string& nid : a_medias) {
      std::int32_t n = 0;
      if (!TextoAEnteroOk(nid, n)) {
        throw Excepcion("La pasarela respondió '" + nid.substr(0, 40) +
                        "' en tabla modelo_teorico, campo nid: no es un identificador entero");
      }
      lote.push_back("DELETE FROM modelo_teorico_etha_molinos WHERE nid_modelo = " + SQLEntero(n));
      lote.push_back("DELETE FROM modelo_teorico WHERE nid = " + SQLEntero(n));
      informe += "Central " + c + ": modelo teórico " + SQLEntero(n) +
                 " a medio crear borrado con sus filas de etha; 'bajar' lo creará de nuevo\n";
    }
  }
  if (lote.empty()) {
    if (filas_central == 0 && molinos == 0 && modelos == 0) {
      return "Central " + c + ": no está en la base de datos; nada que reparar\n";
    }
    return "Central " + c + ": completa (" + IntATexto(molinos) + " molinos, " +
           IntATexto(modelos) + " modelos teóricos); nada que reparar\n";
  }
  conexion.EjecutarLote(lote);
  return informe;
}
