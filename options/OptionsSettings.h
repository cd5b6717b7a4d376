#pragma once

#include "Options.h"
#include "SettingsStore.h"

#include <functional>

class TComputationOptions;

// Reading and writing the options under their sections of the settings ("Options/Internet",
// "Options/Editor/General", ...). A missing value keeps what the object holds, which is the
// default for a new object; a value that does not read as its type counts as missing.

void LoadInternetOptions(const TSettingsStore& Store, TInternetOptions& Options);
void SaveInternetOptions(TSettingsStore& Store, const TInternetOptions& Options);

// ElementLoaded is called after each colour element is read, so that it can be applied.
void LoadEditorOptions(const TSettingsStore& Store, TEditorOptions& Options,
                       const std::function<void(const TEditorColElemOptions&)>& ElementLoaded = {});
void SaveEditorOptions(TSettingsStore& Store, const TEditorOptions& Options);

void LoadComputationOptions(const TSettingsStore& Store, TComputationOptions& Options);
void SaveComputationOptions(TSettingsStore& Store, const TComputationOptions& Options);

struct TRunParameters;

// The run parameters last confirmed for a model file (its absolute path), under a section of
// their own per file ("RunParameters/" and a hash of the path, which the section also names).
// Loading is false, leaving Parameters alone, when the file was never run; a value that does
// not read, or would not be accepted by a run, keeps what Parameters holds.
bool LoadModelRunParameters(const TSettingsStore& Store, const std::string& ModelFile,
                            TRunParameters& Parameters);
void SaveModelRunParameters(TSettingsStore& Store, const std::string& ModelFile,
                            const TRunParameters& Parameters);

// A colour as stored: the 32-bit value, unsigned; a negative value (as a signed 32-bit
// integer would be written) is read as the same bits.
std::optional<TColour> ReadColour(const TSettingsStore& Store, std::string_view Section,
                                  std::string_view Name);
