#pragma once

#include <initializer_list>
#include <string>

// Appends one table line: the fields joined by TAB, then CR LF.
void AgregarLineaTabla(std::string& texto, std::initializer_list<std::string> campos);
