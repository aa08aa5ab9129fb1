// Runner.cpp - the runner of the test runtime for exported C++ nets: runs the
// net named by the first argument on the inputs of the file named by the
// second.
#include "../KV_RunnerApi.h"

#include <cstring>
#include <vector>

static std::vector<const SKvNetApi *> &Nets()
{
    static std::vector<const SKvNetApi *> nets;
    return nets;
}

void KvRegisterNet(const SKvNetApi *api) { Nets().push_back(api); }

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    for (const SKvNetApi *api : Nets())
        if (std::strcmp(api->name, argv[1]) == 0)
            return KvRunNet(api, argv[2]);
    return 5;
}
