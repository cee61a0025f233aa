#pragma once

#include <string>
#include <string_view>

// Writes `bytes` as the whole new content of `ruta`: into a temporary file with a name of its own
// in the same folder, flushed to disk, renamed over the target and the folder flushed too. A
// failure at any point leaves the previous file as it was and removes the temporary file.
// The temporary file's name carries the host and the process, so writers on several nodes of a
// shared folder never meet. Temporary files of the same target that an interrupted earlier write
// left behind are removed first: at once when they are this host's and their process is gone,
// after a day when they are another node's (which may still be writing). Raises ExcepcionES naming
// the file and the reason.
void GrabarArchivoAtomico(const std::string& ruta, std::string_view bytes);

// This host's name as temporary file names carry it: at most 64 characters, every one but letters,
// digits and '-' turned into '_'.
std::string AnfitrionEnTemporales();
