#pragma once

// The bundled Hodgkin-Huxley model (in the text notation) with its leakage current's potential in
// volt and that equation scaled to match: connected to the membrane's potential in millivolt, the
// value reaching it is converted. Empty when the example is not as expected.

#include <fstream>
#include <sstream>
#include <string>

inline std::string LeakageInVolt() {
    std::ifstream File(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt", std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    std::string Model = Text.str();
    const auto Replace = [&Model](const std::string& From, const std::string& To) {
        const size_t At = Model.find(From);
        if (At != std::string::npos)
            Model.replace(At, From.size(), To);
        return At != std::string::npos;
    };
    const size_t Leakage = Model.find("def comp leakage_current as");
    const bool Done =
        Leakage != std::string::npos &&
        Replace(
            "   def unit per_millivolt_millisecond from",
            "   def unit millivolt_per_volt from\n      unit millivolt;\n      unit volt {expo: "
            "-1};\n   enddef;\n\n   def unit per_millivolt_millisecond from") &&
        Model.find("var V: millivolt {pub: in};", Model.find("def comp leakage_current as")) !=
            std::string::npos;
    if (!Done)
        return {};
    const size_t Declaration =
        Model.find("var V: millivolt {pub: in};", Model.find("def comp leakage_current as"));
    Model.replace(Declaration, 27, "var V: volt {pub: in};");
    const size_t Equation = Model.find("i_L = g_L*(V-E_L);");
    Model.replace(Equation, 18, "i_L = g_L*(V*1000{millivolt_per_volt}-E_L);");
    return Model;
}
