#include "releasespec/release_spec.h"

namespace klumo::releasespec {

// The comments are written for the platform's users in Simplified Chinese;
// the keys and values are what a new spec reads as.
const std::string_view defaultSpec =
    "\n"
    "---\n"
    "evonname: you-evon-name # evon 的名称，运行 klumoctl list 命令可查看可用的 evon\n"
    "verstr: v1 # 当前版本名称\n"
    "image: you-app:1.0 # 使用的镜像，必须带有标签（tag），运行 klumoctl image "
    "命令可查看可用的镜像\n"
    "desc:  # 描述信息，可选\n"
    "flavor: C1M1 # 实例运行所用的机器配置，不同配置下单个实例的价格不同，运行 klumoctl flavor "
    "命令可查看可用的配置\n"
    "health_check:\n"
    "  # path: \"/health\" # 健康检查的相对 URL 路径，平台请求该 URL "
    "来判断实例是否存活，返回状态码 200 即可\n"
    "  # timeout: 3 # 调用检查接口的时间间隔，默认为 3 秒\n"
    "  \n"
    "  # 如果实例实现了检查接口，请去掉上面两行的注释符号\n"
    "env:  # 应用启动时添加的环境变量，global 表示所有区域都有的变量，z0 表示仅 z0 区域有的变量\n"
    "  # global:\n"
    "  #   - key: ENV_KEY\n"
    "  #     value: ENV_VALUE\n"
    "  # z0:\n"
    "  #   - key: ENV_KEY\n"
    "  #     value: ENV_VALUE\n"
    "\n"
    "log_file_paths: [] # OPTIONAL "
    "用户日志所在的路径，系统会收集这些路径下的日志，并自动回收该目录中已收集过的日志\n";

}  // namespace klumo::releasespec
