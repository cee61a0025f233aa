// The pages of the main window: controls, captions, initial texts and their places.
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "uDezodudurAraRIVO.h"
#include "uFormatosQt.h"
#include "uPaintBox.h"

namespace {

// Turns a UTF-8 literal into a QString, so captions with accents such as "Dirección" or
// "Atmósfera" keep their characters; the object names below use fromLatin1 because the design
// names are plain ASCII.
QString L(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds an unparented button; the layout it is added to gives it its parent. Its object name
// carries the design name, so the control can be found by that name later.
QPushButton* Boton(const char* nombre, const QString& caption) {
  auto* b = new QPushButton(caption);
  b->setObjectName(QString::fromLatin1(nombre));
  return b;
}

// Same pattern as Boton, for a label that carries `nombre` as its object name.
QLabel* Etiqueta(const char* nombre, const QString& texto) {
  auto* l = new QLabel(texto);
  l->setObjectName(QString::fromLatin1(nombre));
  return l;
}

// Same pattern for an edit: `texto` is its starting text and `nombre` its object name.
QLineEdit* Edit(const char* nombre, const QString& texto) {
  auto* e = new QLineEdit(texto);
  e->setObjectName(QString::fromLatin1(nombre));
  return e;
}

// Builds a date edit that starts on the given year, month and day, under its design name.
QDateEdit* Fecha(const char* nombre, int anio, int mes, int dia) {
  auto* f = new QDateEdit(QDate(anio, mes, dia));
  f->setObjectName(QString::fromLatin1(nombre));
  // Day, month and year as the design's texts show them, whatever the desktop's settings; the
  // calendar speaks Spanish.
  f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // The Spanish locale gives the popup calendar Spanish month and day names.
  f->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
  // Shows a calendar on the arrow instead of only stepping the fields.
  f->setCalendarPopup(true);
  return f;
}

// Creates an empty page and appends it as a tab whose text is the design name. Tabs appear in the
// order these calls run, so the page builders must be called in the order the tabs should show.
QWidget* Pagina(QTabWidget* pc, const char* nombre) {
  auto* p = new QWidget;
  p->setObjectName(QString::fromLatin1(nombre));
  pc->addTab(p, QString::fromLatin1(nombre));
  return p;
}

// A bold heading between the groups of a page.
QLabel* Titulo(const char* nombre, const QString& texto) {
  // font() returns a copy, so the bold flag only takes effect once the font is set back on the
  // label.
  QLabel* l = Etiqueta(nombre, texto);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  // Ten pixels above and two below set the heading apart from the group before it and keep it
  // close to its own group.
  l->setContentsMargins(0, 10, 0, 2);
  return l;
}

}  // namespace

// Builds a cell holding a label over its edit, with no margins and two pixels between them. The
// label is renamed `nombre` + "Label" and made the edit's buddy, so its mnemonic moves focus to
// the edit. The cell spans one row and `columnas` columns.
QLineEdit* EditEtiquetado(QGridLayout* rejilla, int fila, int columna, const char* nombre,
                          const QString& etiqueta, const QString& texto, int columnas) {
  auto* celda = new QWidget;
  auto* v = new QVBoxLayout(celda);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  QLineEdit* e = Edit(nombre, texto);
  // Etiqueta is given an empty name because the label's real name is built as a QString on the
  // next line.
  QLabel* l = Etiqueta("", etiqueta);
  l->setObjectName(QString::fromLatin1(nombre) + QStringLiteral("Label"));
  l->setBuddy(e);
  v->addWidget(l);
  v->addWidget(e);
  // Cells align to the bottom, so in a row where one label has two lines (VientoLibre) and its
  // neighbour one (eVAnemoResultante), both edits still sit on the same line.
  rejilla->addWidget(celda, fila, columna, 1, columnas, Qt::AlignBottom);
  return e;
}

// Builds the first page as a horizontal splitter: on the left the map with Panel1 beneath it, on
// the right GroupBox1 with the parameters, buttons and results.
void TFormDezodudurAraRIVO::CrearTabSheet2() {
  TabSheet2 = Pagina(PageControl1, "TabSheet2");
  auto* capa = new QHBoxLayout(TabSheet2);
  capa->setContentsMargins(4, 4, 4, 4);
  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  capa->addWidget(Splitter1);

  // The map with Panel1 below it.
  auto* izquierda = new QWidget;
  auto* vi = new QVBoxLayout(izquierda);
  vi->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the map all the vertical space Panel1 does not need.
  pb_Parque_original = new TPaintBox(QStringLiteral("pb_Parque_original"), 978, 616);
  vi->addWidget(pb_Parque_original, 1);
  Panel1 = new QFrame;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAccessibleName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Raised);
  auto* gp = new QGridLayout(Panel1);
  eEthaMolino = EditEtiquetado(gp, 0, 0, "eEthaMolino", L("Molino_etha: "), L("1"));
  btCambiar_ro = Boton("btCambiar_ro", L("Cambiar ro"));
  gp->addWidget(btCambiar_ro, 0, 1, Qt::AlignBottom);
  cbCambiarTodosLosRo = new QCheckBox(L("Cambiar todos los Ro."));
  cbCambiarTodosLosRo->setObjectName(QStringLiteral("cbCambiarTodosLosRo"));
  gp->addWidget(cbCambiarTodosLosRo, 0, 2, Qt::AlignBottom);
  eEthaMeteo = EditEtiquetado(gp, 0, 3, "eEthaMeteo", L("Meteo_etha: "), L("1"));
  // eMolino and eCoordenadasXY each span two columns of Panel1's second row and start with their
  // own names as text.
  eMolino = Edit("eMolino", L("eMolino"));
  gp->addWidget(eMolino, 1, 0, 1, 2);
  eCoordenadasXY = Edit("eCoordenadasXY", L("eCoordenadasXY"));
  gp->addWidget(eCoordenadasXY, 1, 2, 1, 2);
  vi->addWidget(Panel1);
  Splitter1->addWidget(izquierda);

  GroupBox1 = new QGroupBox(L("GroupBox1"));
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* g = new QGridLayout(GroupBox1);
  g->setVerticalSpacing(4);
  // f is the grid row. A call in column 0 uses f unchanged and its partner in column 1 uses f++,
  // so a pair shares a row: eDir goes to (0,0), eVAnemoEntrada to (0,1), and eAlfaTerreno then
  // starts row 1.
  int f = 0;
  eDir = EditEtiquetado(g, f, 0, "eDir", L("Dirección [°]"), L("270"));
  eVAnemoEntrada = EditEtiquetado(g, f++, 1, "eVAnemoEntrada", L("VAnemo [m/s] "), L("9.99"));
  eAlfaTerreno = EditEtiquetado(g, f, 0, "eAlfaTerreno", L("Alfa terreno:"), L("0.006"));
  eGamma_Atmosfera =
      EditEtiquetado(g, f++, 1, "eGamma_Atmosfera", L("Gamma Atmósfera:"), L("0.006"));
  efpv3pe = EditEtiquetado(g, f, 0, "efpv3pe", L("fpv3pe:"), L("1"));
  eFactorPerdidasParque =
      EditEtiquetado(g, f++, 1, "eFactorPerdidasParque", L("Factor de pérdidas:"), L("1"));
  // eLimiteDePotencia has no partner, so it advances f itself and column 1 of its row stays empty.
  eLimiteDePotencia =
      EditEtiquetado(g, f++, 0, "eLimiteDePotencia", L("Límite de potencia:"), L("1"));
  btCargarCalibrador = Boton("btCargarCalibrador", L("Cargar Cal."));
  btGuardarCalibrador = Boton("btGuardarCalibrador", L("Guardar Cal."));
  g->addWidget(btCargarCalibrador, f, 0);
  g->addWidget(btGuardarCalibrador, f++, 1);
  btUpdateMTinDB = Boton("btUpdateMTinDB", L("Update MT in DB"));
  btProcesarSeries = Boton("btProcesarSeries", L("Procesar Series"));
  g->addWidget(btUpdateMTinDB, f, 0);
  g->addWidget(btProcesarSeries, f++, 1);
  btCalcular = Boton("btCalcular", L("Calcular"));
  // The Calcular button takes a whole row, spanning both columns.
  g->addWidget(btCalcular, f++, 0, 1, 2);
  eVAnemoResultante = EditEtiquetado(g, f, 0, "eVAnemoResultante", L("VAnemo [m/s]"), L("???"));
  VientoLibre = EditEtiquetado(g, f++, 1, "VientoLibre",
                               L("Viento libre incidente\nen la central (m/s)"), QString());
  ePE_MW_ModeloTeorico = EditEtiquetado(g, f, 0, "ePE_MW_ModeloTeorico", L("ePE_MW_ModeloTeorico"),
                                        L("ePE_MW_ModeloTeorico"));
  ePE_MW_Representantes = EditEtiquetado(g, f++, 1, "ePE_MW_Representantes", L("[MW] (datos)"),
                                         L("ePE_MW_Representantes"));
  eME_Peso = EditEtiquetado(g, f, 0, "eME_Peso", L("(peso - Datos ME)"), L("eME_Peso"));
  eErr2Calibrar = EditEtiquetado(g, f++, 1, "eErr2Calibrar", L("Err2"), L("eErr2Calibrar"));
  btCalibrarParque = Boton("btCalibrarParque", L("Calibrar"));
  CalcularReduccion = Boton("CalcularReduccion", L("Calcular reducción"));
  g->addWidget(btCalibrarParque, f, 0);
  g->addWidget(CalcularReduccion, f++, 1);
  vientoparapot = EditEtiquetado(g, f, 0, "vientoparapot",
                                 L("Calcula el viento libre incidente\nen el parque para que se "
                                   "genere\nuna potencia determinada.\nEl viento está referido a "
                                   "la densidad base."),
                                 L("50"));
  VientoDeLaPotMW = EditEtiquetado(g, f++, 1, "VientoDeLaPotMW",
                                   L("Viento libre asociado\n a la potencia generada."), QString());
  Calcularviento = Boton("Calcularviento", L("Calcular viento "));
  CalibrarSimpleEthaMeteo = Boton("CalibrarSimpleEthaMeteo", L("Calibración simple EthaMeteo"));
  g->addWidget(Calcularviento, f, 0);
  g->addWidget(CalibrarSimpleEthaMeteo, f++, 1);
  // A stretching empty row after the last one takes the spare height, so the controls stay packed
  // at the top of the group.
  g->setRowStretch(f, 1);
  Splitter1->addWidget(GroupBox1);
  // The map takes what the window gains; the parameters keep their width.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  // With collapsing off, dragging the splitter handle cannot shrink the map or the parameters to
  // nothing.
  Splitter1->setChildrenCollapsible(false);
}

// Builds the database page as two side-by-side grids: the chosen central's commands on the left
// and the supercentral controls on the right.
void TFormDezodudurAraRIVO::CrearTabSheet3() {
  TabSheet3 = Pagina(PageControl1, "TabSheet3");
  // Two independent columns: the central's commands and the supercentrals.
  auto* capa = new QHBoxLayout(TabSheet3);
  capa->setContentsMargins(12, 12, 12, 12);
  capa->setSpacing(24);
  auto* izquierda = new QWidget;
  auto* g = new QGridLayout(izquierda);
  g->setContentsMargins(0, 0, 0, 0);
  g->setVerticalSpacing(6);
  int f = 0;
  eNidCentral = EditEtiquetado(g, f, 0, "eNidCentral", L("NID de la central eólica a seleccionar"),
                               QString());
  btBajarParque = Boton("btBajarParque", L("Bajar Parque MT From DB"));
  g->addWidget(btBajarParque, f++, 1, Qt::AlignBottom);
  btCalcularMC = Boton("btCalcularMC", L("Calcular MC"));
  btCargarMC = Boton("btCargarMC", L("Cargar MC"));
  g->addWidget(btCalcularMC, f, 0);
  g->addWidget(btCargarMC, f++, 1);
  btLevantarCurvaAeroADB = Boton("btLevantarCurvaAeroADB", L("Subir Curvas Aeros"));
  g->addWidget(btLevantarCurvaAeroADB, f++, 0);
  // Each of these calls inserts an empty row of at least eight pixels as a gap between groups; the
  // f++ inside it uses up that row.
  g->setRowMinimumHeight(f++, 8);

  Label9 = Etiqueta("Label9", L("Rango de ajuste en potencia de la curva s en los datos del "
                                "cluster.\n% inferior            % superior "));
  g->addWidget(Label9, f++, 0, 1, 2);
  PorcentajeAjusteCurvaSinf = Edit("PorcentajeAjusteCurvaSinf", L("5"));
  // Only the lower-percentage edit carries Label9's text as its tooltip; the upper edit has none.
  PorcentajeAjusteCurvaSinf->setToolTip(Label9->text());
  PorcentajeAjusteCurvaSsup = Edit("PorcentajeAjusteCurvaSsup", L("95"));
  g->addWidget(PorcentajeAjusteCurvaSinf, f, 0);
  g->addWidget(PorcentajeAjusteCurvaSsup, f++, 1);
  btLoadFromArchi_ModeloMTySeries =
      Boton("btLoadFromArchi_ModeloMTySeries", L("Crear archivo .clp con MT y archivo .sas"));
  g->addWidget(btLoadFromArchi_ModeloMTySeries, f++, 0, 1, 2);
  g->setRowMinimumHeight(f++, 8);

  Label1 = Etiqueta("Label1", L("Desde"));
  Label2 = Etiqueta("Label2", L("Hasta"));
  g->addWidget(Label1, f, 0);
  g->addWidget(Label2, f++, 1);
  FechaDesde = Fecha("FechaDesde", 2015, 10, 28);
  FechaHasta = Fecha("FechaHasta", 2016, 1, 15);
  // As buddies, each label's mnemonic moves focus to the date edit beneath it.
  Label1->setBuddy(FechaDesde);
  Label2->setBuddy(FechaHasta);
  g->addWidget(FechaDesde, f, 0);
  g->addWidget(FechaHasta, f++, 1);
  btProcesarSeriesConMC = Boton("btProcesarSeriesConMC", L("Procesar seris con MC."));
  btProcesarRestricciones = Boton("btProcesarRestricciones", L("btProcesarRestricciones"));
  g->addWidget(btProcesarSeriesConMC, f, 0);
  g->addWidget(btProcesarRestricciones, f++, 1);
  g->setRowStretch(f, 1);
  capa->addWidget(izquierda);

  auto* derecha = new QWidget;
  auto* s = new QGridLayout(derecha);
  s->setContentsMargins(0, 0, 0, 0);
  s->setVerticalSpacing(6);
  int r = 0;
  // The right column is a one-column grid: r counts its rows, and every widget takes a row of its
  // own.
  NIDcentralesAunir =
      EditEtiquetado(s, r++, 0, "NIDcentralesAunir",
                     L("Introducir el NID de las centrales separado por \";\""), L("20;21;28"));
  NIDcentralAnemo = EditEtiquetado(
      s, r++, 0, "NIDcentralAnemo",
      L("NID de la central que asocia su Estación\n Meteorológica con la supercentral"), L("20"));
  CrearSupercentral = Boton("CrearSupercentral", L("Crear supercentral"));
  s->addWidget(CrearSupercentral, r++, 0);
  Label7 = Etiqueta(
      "Label7",
      L("Se crea una supercentral que modela en conjunto las centrales especificadas. \n"
        "Se puede elegir que central asocia su EM con la supercentral.\n"
        "El NID de la supercentral  es la unión de los NID de las centrales individuales. \n"
        "Se crea el correspondiente MT y se guarda en la BD.\n"
        "Se crea un archivo calibrador (.clp) a partir del MT y un archivo de series de datos "
        "(.sas). \n"
        "El calibrador se guarda en la carpeta correspondiente a la central."));
  s->addWidget(Label7, r++, 0);
  // A taller gap of sixteen pixels separates creating a supercentral from deleting one.
  s->setRowMinimumHeight(r++, 16);
  NIDsupercentralBorrar = EditEtiquetado(s, r++, 0, "NIDsupercentralBorrar",
                                         L("NID de la supercentral a borrar"), L("202128"));
  BorrarSupercentral = Boton("BorrarSupercentral", L("Borrar supercentral"));
  s->addWidget(BorrarSupercentral, r++, 0);
  Label8 = Etiqueta("Label8", L("Borra la supercentral de la BD.\nLa supercentral a borrar se "
                                "especifica según su NID."));
  s->addWidget(Label8, r++, 0);
  s->setRowStretch(r, 1);
  capa->addWidget(derecha);
  // The trailing stretch takes the extra width, so both columns keep their natural widths against
  // the left edge.
  capa->addStretch(1);
}

// The map spans rows 0 to 2 of column 0. Button1 and eEthaMeteo1 sit in column 1 above the
// stretching row 2, so they stay at the top, and column 0's stretch gives all extra width to the
// map.
void TFormDezodudurAraRIVO::CrearTabSheet4() {
  TabSheet4 = Pagina(PageControl1, "TabSheet4");
  auto* g = new QGridLayout(TabSheet4);
  PaintBox1 = new TPaintBox(QStringLiteral("PaintBox1"), 797, 501);
  g->addWidget(PaintBox1, 0, 0, 3, 1);
  Button1 = Boton("Button1", L("Button1"));
  g->addWidget(Button1, 0, 1, Qt::AlignTop);
  eEthaMeteo1 = EditEtiquetado(g, 1, 1, "eEthaMeteo1", L("Meteo_etha: "), L("1"));
  g->setRowStretch(2, 1);
  g->setColumnStretch(0, 1);
}

// The map takes stretch 1 and GroupBox2 stretch 0, so a wider window widens only the map.
void TFormDezodudurAraRIVO::CrearTabSheet5() {
  TabSheet5 = Pagina(PageControl1, "TabSheet5");
  auto* capa = new QHBoxLayout(TabSheet5);
  capa->setContentsMargins(4, 4, 4, 4);
  pb_Parque_simple = new TPaintBox(QStringLiteral("pb_Parque_simple"), 978, 616);
  capa->addWidget(pb_Parque_simple, 1);

  GroupBox2 = new QGroupBox(L("Entradas"));
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  capa->addWidget(GroupBox2, 0);
  auto* g = new QGridLayout(GroupBox2);
  g->setVerticalSpacing(4);
  int f = 0;
  eDir1 = EditEtiquetado(g, f, 0, "eDir1", L("Dirección E.M. [°]"), L("270"));
  eVAnemoEntrada1 =
      EditEtiquetado(g, f++, 1, "eVAnemoEntrada1", L("Velocidad E.M. [m/s] "), L("9.99"));
  eAlfaTerreno1 = EditEtiquetado(g, f, 0, "eAlfaTerreno1", L("Alfa terreno:"), L("0.006"));
  eGamma_Atmosfera1 =
      EditEtiquetado(g, f++, 1, "eGamma_Atmosfera1", L("Gamma Atmósfera:"), L("0.006"));
  efpv3pe1 = EditEtiquetado(g, f, 0, "efpv3pe1", L("fpv3pe:"), L("1"));
  eFactorPerdidasParque1 =
      EditEtiquetado(g, f++, 1, "eFactorPerdidasParque1", L("Factor de pérdidas:"), L("1"));
  eLimiteDePotencia1 =
      EditEtiquetado(g, f, 0, "eLimiteDePotencia1", L("Límite de potencia [MW]"), L("1"));
  eEthaMeteo2 = EditEtiquetado(g, f++, 1, "eEthaMeteo2", L("Etha E.M."), L("1"));
  btCargarMC1 = Boton("btCargarMC1", L("Cargar Modelo Calibrado"));
  btCalcular1 = Boton("btCalcular1", L("Simular Modelo Teórico"));
  g->addWidget(btCargarMC1, f, 0);
  g->addWidget(btCalcular1, f++, 1);

  // Bold headings split GroupBox2 into inputs, outputs and the restriction run; each spans both
  // columns on a row of its own.
  Label3 = Titulo("Label3", L("Salidas"));
  g->addWidget(Label3, f++, 0, 1, 2);
  eVAnemoResultante1 =
      EditEtiquetado(g, f, 0, "eVAnemoResultante1", L("Velocidad E.M. [m/s] "), L("???"));
  ePE_MW_ModeloTeorico1 =
      EditEtiquetado(g, f++, 1, "ePE_MW_ModeloTeorico1", L("Potencia Modelo Teórico [MW]"),
                     L("ePE_MW_ModeloTeorico"));
  ePE_MW_Representantes1 =
      EditEtiquetado(g, f, 0, "ePE_MW_Representantes1", L("Potencia Modelo Empírico [MW]"),
                     L("ePE_MW_Representantes"));
  eME_Peso1 =
      EditEtiquetado(g, f++, 1, "eME_Peso1", L("Peso Datos Modelo Empírico"), L("eME_Peso"));

  Label4 = Titulo("Label4", L("Restricciones Operativas"));
  g->addWidget(Label4, f++, 0, 1, 2);
  Label5 = Etiqueta("Label5", L("Desde (>=)"));
  Label6 = Etiqueta("Label6", L("Hasta (<=)"));
  g->addWidget(Label5, f, 0);
  g->addWidget(Label6, f++, 1);
  FechaDesde1 = Fecha("FechaDesde1", 2015, 10, 28);
  FechaHasta1 = Fecha("FechaHasta1", 2016, 1, 15);
  Label5->setBuddy(FechaDesde1);
  Label6->setBuddy(FechaHasta1);
  g->addWidget(FechaDesde1, f, 0);
  g->addWidget(FechaHasta1, f++, 1);
  // The two buttons share the last row, and the stretch after it keeps the group packed at the
  // top.
  btProcesarSeriesConMC1 = Boton("btProcesarSeriesConMC1", L("Calcular con todos los datos"));
  btProcesarRestricciones1 = Boton("btProcesarRestricciones1", L("Calcular solo las R.O."));
  g->addWidget(btProcesarSeriesConMC1, f, 0);
  g->addWidget(btProcesarRestricciones1, f++, 1);
  g->setRowStretch(f, 1);
}
