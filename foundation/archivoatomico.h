#pragma once

#include <string>
#include <string_view>

// Writes `bytes` as the whole new content of `ruta`: into a temporary file with a name of its own
// in the same folder, flushed to disk, renamed over the target and the folder flushed too. A
// failure at any point leaves the previous file as it was and removes the temporary file.
// Temporary files that an interrupted earlier write of the same target left behind (its process is
// gone) are removed first. Raises ExcepcionES naming the file and the reason.
void GrabarArchivoAtomico(const std::string& ruta, std::string_view bytes);
