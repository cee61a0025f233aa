// crear-supercentral and borrar-supercentral.
#include <cstdint>
#include <ostream>
#include <string>

#include "carpetas.h"
#include "numtext.h"
#include "ucomandos_restricciones.h"
#include "ulineacomandos_comun.h"
#include "uparques_modeloteorico.h"

namespace {

int CrearSuper(const TComandoLinea& l, TContextoLinea& c) {
  // Both are checked up front because ValorEntero would otherwise pass 0 as the station's farm.
  if (!l.Tiene("--centrales") || !l.Tiene("--anemo")) {
    throw ExcepcionUso("faltan --centrales NID;NID;... y --anemo NID");
  }
  TEstadoAplicacion estado(Conexion(c));
  // The list is split on ';', as in --centrales 12;13;14.
  const TDAofNInt centrales = ParseIntList(l.Valor("--centrales"), ';');
  const std::int32_t anemo = l.ValorEntero("--anemo", 0);
  {
    // The braces end the progress bar's lifetime before the results are printed below.
    const TBarraProgreso barra(c.salida, c.errores, "supercentral", 0);
    CrearSupercentral(estado, centrales, anemo, RangoAjuste(l), c.salida,
                      l.Interruptor("--graficos"));
  }
  // The supercentral's number is read from the theoretical model that estado holds once
  // CrearSupercentral returns.
  const std::int32_t s = estado.ModeloTeorico()->nid_central;
  Mostrar(c.salida, "Supercentral: ", IntATexto(s));
  Mostrar(c.salida, "Calibrador: ", ArchivoCalibrador(s));
  return 0;
}

int BorrarSuper(const TComandoLinea& l, TContextoLinea& c) {
  if (!l.Tiene("--supercentral")) throw ExcepcionUso("falta --supercentral NID");
  TEstadoAplicacion estado(Conexion(c));
  // Read once. The lambda captures it by reference to answer every confirmation that
  // BorrarSupercentral asks for.
  const bool si = l.Interruptor("--si");
  const TResultadoComando r = BorrarSupercentral(estado, l.ValorEntero("--supercentral", 0),
                                                 [&](const std::string&, const std::string& texto) {
                                                   if (!si)
                                                     c.errores << texto
                                                               << " No (confirme con --si)\n";
                                                   return si;
                                                 });
  // Every message goes to salida, refusals included, before the exit code is chosen.
  for (const auto& m : r.mensajes) c.salida << m << '\n';
  // A refusal or an unconfirmed deletion is not a success.
  const bool borrada =
      !r.mensajes.empty() && r.mensajes[0].find("ha sido borrada") != std::string::npos;
  // Exit code 1 for anything other than a message that the supercentral was deleted.
  return borrada ? 0 : 1;
}

}  // namespace

void RegistrarComandosSupercentral(TLineaComandos& linea) {
  linea
      .Comando("crear-supercentral", "modelo y calibrador de una supercentral",
               "modelado_ro crear-supercentral --centrales NID;NID;... --anemo NID [--inf PCT]\n"
               "                                    [--sup PCT]",
               "Crea (o carga) en la base de datos el modelo de la supercentral que une las "
               "centrales, con\nla estación de la central --anemo, y su calibrador con la serie "
               "que debe estar ya en la\ncarpeta de la supercentral.\n")
      .Texto("--centrales", "NID;NID;...", "las centrales que une")
      .Entero("--anemo", "NID", "la central cuya estación meteorológica usa")
      .Grupo("Rango de ajuste de las curvas S en % de la potencia")
      .Entero("--inf", "PCT", "límite inferior (5)")
      .Entero("--sup", "PCT", "límite superior (95)")
      .Grupo("Opciones")
      .Interruptor("--graficos", "escribe también los gráficos de los sectores del modelo empírico")
      .Accion(CrearSuper);

  linea
      .Comando("borrar-supercentral", "borra de la base de datos los modelos de una supercentral",
               "modelado_ro borrar-supercentral --supercentral NID --si",
               "Borra de la base de datos los modelos de la supercentral; sin --si no borra "
               "nada.\n")
      .Entero("--supercentral", "NID", "la supercentral")
      .Interruptor("--si", "confirma el borrado")
      .Accion(BorrarSuper);
}
