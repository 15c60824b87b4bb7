/*
 * Builds the console help text a patch executable is expected to print, and launches a program as
 * an end user would. As root it can be put under setpriv with a fixed uid and gid, and it gets the
 * registry path in its environment with every display variable blanked.
 */
#include "tests/e2e/E2eSupport.h"

#include <unistd.h>

namespace e2e {

std::string HelpList(const std::string& exeName) {
    return kBanner + "\nВиконання операцiй у консольному режимi.\n\nIнформацiя\n\n" + exeName +
           " -COMMAND [-PARAMS]\n\n"
           "Ключ -COMMAND одна з операцiй: \n"
           "  -HELP   iнформацiя про режими роботи консольного режиму\n"
           "  -EXTRACT   видубуток файлу апдейту \n"
           "  -EXECUTE   виконання апдейту \n"
           "\n\nДля завершення натиснiть [Enter]\n";
}

pr::process::Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& registry, bool unprivileged) {
    pr::process::Options options;
    // The setpriv prefix applies only when the test itself runs as root; otherwise `unprivileged`
    // is ignored and the program runs as the current user.
    if (unprivileged && geteuid() == 0)
        options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    options.argv.push_back(program);
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // As a user without a display: the window mode's dialogs go to standard error.
    options.env = {{"PATCHRUNNER_REGISTRY", registry},
                   {"QT_QPA_PLATFORM", ""},
                   {"DISPLAY", ""},
                   {"WAYLAND_DISPLAY", ""}};
    return pr::process::Run(options);
}

} // namespace e2e
