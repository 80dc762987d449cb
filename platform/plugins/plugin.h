// The common root of every platform plugin, so that one registry can hold them all. Each plugin
// interface names itself with kName; the registry finds an instance by that name.
#pragma once

namespace plugins {

class Plugin
{
public:
    virtual ~Plugin();
};

} // namespace plugins
