#pragma once

class TFormDezodudurAraRIVO;

// The window's "Importar" menu: SCADA series and a farm's layout and power curve, read by the same
// code as the command line's importar-scada and importar-parque, into the folder of the central
// typed in eNidCentral. The import's summary is shown when it ends; a refusal shows its reason
// (file, line, column) with what the import had taken from the files so far.
void CrearMenuImportar(TFormDezodudurAraRIVO& w);

// One SCADA file, its columns found by their names, into c<NID>_series10min.sas; the authorised
// power comes from the central's model file when there is one.
void ImportarScadaVentana(TFormDezodudurAraRIVO& w);

// A layout (CSV or windIO) and, unless its dialog is cancelled, a power curve into the central's
// model file, which then becomes the window's current model with its parameters in the edits.
void ImportarParqueVentana(TFormDezodudurAraRIVO& w);
