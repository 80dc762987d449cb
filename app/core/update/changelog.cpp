#include "core/update/changelog.h"

namespace {

// 2.2.3 and 2.2.4 were maintenance releases with one set of notes.
const QStringList kMaintenanceNotes {
    QStringLiteral("修复：若干界面细节与稳定性问题"),
    QStringLiteral("优化：启动与页面切换速度"),
    QStringLiteral("优化：深色模式下部分文字的对比度"),
};
} // namespace

// Newest first; the first entry is the version this program is.
const QList<ChangelogEntry> kChangelog {
    {QStringLiteral("2.2.47"), 107, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：Windows 版发布！功能与 Mac "
                           "版一致（任务/记录/日历/统计/文件管理等全部模块），官网可下载 zip 解压即用"),
            QStringLiteral("说明：首版建议在 Windows 上完整体验一遍，任何问题欢迎反馈"),
        }},
    {QStringLiteral("2.2.46"), 106, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：窗口最小化后恢复时三栏布局错位"),
            QStringLiteral("优化：版本更新记录页在窄窗口下版本号自动缩放，不再换行"),
        }},
    {QStringLiteral("2.2.45"), 105, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：安装包完整性校验未通过时给出提示，可重新下载"),
            QStringLiteral("优化：后台下载完成后回到前台自动弹出更新窗，同一构建只提醒一次"),
        }},
    {QStringLiteral("2.2.44"), 104, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：检查更新偶发停在「正在检查…」不返回"),
            QStringLiteral("优化：更新窗进度行显示已下载与总大小（MB）"),
        }},
    {QStringLiteral("2.2.43"), 103, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：更新窗「后台下载」，关闭弹窗不打断下载"),
            QStringLiteral("修复：取消下载后残留未完成的安装包文件"),
            QStringLiteral("优化：后台下载失败时提示可在「版本与更新」重试"),
        }},
    {QStringLiteral("2.2.42"), 102, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("优化：发现新版时「检查更新」行高亮并显示「更新」标记"),
            QStringLiteral("修复：「已是最新版本」提示的版本号与关于页不一致"),
        }},
    {QStringLiteral("2.2.41"), 101, QStringLiteral("2026-10-09"),
        {
            QStringLiteral(
                "优化：版本更新弹窗按钮布局——「取消下载」「后台下载」「下次再说」横向同一行并排，弹窗更紧凑"),
        }},
    {QStringLiteral("2.2.40"), 100, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：应用内自动更新——下载、校验、替换并重启一步完成"),
            QStringLiteral("说明：自动更新失败时会引导浏览器手动下载，任务数据不受影响"),
        }},
    {QStringLiteral("2.2.39"), 99, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("优化：周报导出 Word 的标题与正文字号按公文格式调整"),
            QStringLiteral("修复：周报润色后段落顺序偶发错乱"),
        }},
    {QStringLiteral("2.2.38"), 98, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：周报模板可复制为 JSON，也可从剪贴板导入"),
            QStringLiteral("优化：生成周报时按类目分组，空类目自动跳过"),
        }},
    {QStringLiteral("2.2.37"), 97, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：年视图中节假日与调休日标记重叠"),
            QStringLiteral("优化：月视图农历与节气文字更清晰"),
        }},
    {QStringLiteral("2.2.36"), 96, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：值班表支持临时换班与请假记录"),
            QStringLiteral("优化：首页值班卡片显示本周值班人"),
            QStringLiteral("修复：跨月轮换起点计算错误"),
        }},
    {QStringLiteral("2.2.34"), 94, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("优化：趋势图切换范围时保留选中的数据点"),
            QStringLiteral("修复：热力图在深色主题下颜色过浅"),
        }},
    {QStringLiteral("2.2.33"), 93, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：统计页活跃热力图，按天展示处理量"),
            QStringLiteral("优化：统计卡片数字使用等宽字体"),
            QStringLiteral("优化：热力图悬停显示当日明细"),
        }},
    {QStringLiteral("2.2.31"), 91, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：同步时偶发重复推送同一条任务"),
            QStringLiteral("优化：恢复网络后自动补推，无需手动刷新"),
        }},
    {QStringLiteral("2.2.30"), 90, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：同步状态面板，显示待推送数量与最近同步时间"),
            QStringLiteral("优化：断线重连间隔逐步放宽，减少耗电"),
        }},
    {QStringLiteral("2.2.29"), 89, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：附件上传失败后重试队列丢失"),
            QStringLiteral("优化：超过 20MB 的附件仅保存在本机并给出提示"),
        }},
    {QStringLiteral("2.2.28"), 88, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("新增：文件柜到期提醒，按今日、本周与已过期分组"),
            QStringLiteral("优化：文件柜列表支持三种视图切换"),
            QStringLiteral("优化：到期文件在侧边导航显示数量"),
        }},
    {QStringLiteral("2.2.27"), 87, QStringLiteral("2026-10-09"),
        {
            QStringLiteral("修复：拖入文件夹时被误当作文件导入"),
            QStringLiteral("优化：拖放文件时高亮可放置的区域"),
        }},
    {QStringLiteral("2.2.26"), 86, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("新增：知识库文档模板面板，一键套用模板生成文稿"),
            QStringLiteral("优化：模板占位符预览与导出结果保持一致"),
            QStringLiteral("修复：导出失败时未写入错误日志"),
        }},
    {QStringLiteral("2.2.25"), 85, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("修复：从回收站恢复的任务丢失分类"),
            QStringLiteral("优化：回收站显示距自动清理的剩余天数"),
        }},
    {QStringLiteral("2.2.24"), 84, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("新增：全局搜索可按记录类型筛选"),
            QStringLiteral("优化：搜索结果高亮关键词"),
        }},
    {QStringLiteral("2.2.23"), 83, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("修复：阶段备注自动保存偶发丢字"),
            QStringLiteral("优化：工作小结停止输入 0.9 秒后自动保存"),
        }},
    {QStringLiteral("2.2.22"), 82, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("新增：任务详情支持通知模板，一键生成通知文本"),
            QStringLiteral("优化：通知模板支持部门与截止日期占位符"),
            QStringLiteral("优化：生成的通知可直接复制"),
        }},
    {QStringLiteral("2.2.21"), 81, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("修复：批量延期后计数器未刷新"),
            QStringLiteral("优化：批量操作完成后提示处理条数"),
        }},
    {QStringLiteral("2.2.20"), 80, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("新增：任务列表径向菜单，长按即可完成、延期或删除"),
            QStringLiteral("优化：径向菜单在窄屏下自动收拢"),
            QStringLiteral("修复：径向菜单在列表底部被遮挡"),
        }},
    {QStringLiteral("2.2.19"), 79, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("修复：零点过后今日栏仍显示前一天的任务"),
            QStringLiteral("优化：跨天后自动刷新「今天」"),
        }},
    {QStringLiteral("2.2.18"), 78, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("新增：快速延期面板，支持明天、下周一与自选日期"),
            QStringLiteral("优化：延期后在日志中记录原截止日期"),
            QStringLiteral("优化：延期面板记住上次的选择"),
        }},
    {QStringLiteral("2.2.17"), 77, QStringLiteral("2026-10-08"),
        {
            QStringLiteral("修复：待办视图切换筛选后滚动位置被重置"),
            QStringLiteral("优化：状态筛选 chips 支持多选"),
        }},
    {QStringLiteral("2.2.16"), 76, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("新增：从文档识别任务，自动提取事项与截止日期"),
            QStringLiteral("优化：识别结果可逐条勾选后批量创建"),
            QStringLiteral("说明：支持 .docx、.pdf、.txt 与 .md 文档"),
        }},
    {QStringLiteral("2.2.15"), 75, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("修复：识别较大的 PDF 文档时偶发卡顿"),
            QStringLiteral("优化：提取文本时显示进度"),
        }},
    {QStringLiteral("2.2.14"), 74, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("新增：录音备注与播放面板，可拖动进度"),
            QStringLiteral("修复：播放结束后按钮状态未复位"),
            QStringLiteral("优化：录音时长实时显示"),
        }},
    {QStringLiteral("2.2.13"), 73, QStringLiteral("2026-10-07"),
        {
            QStringLiteral(
                "新增：打开软件发现有新版本时自动弹出更新窗（单独窗口：新版本号+更新内容全罗列），每版本提醒一次"),
        }},
    {QStringLiteral("2.2.12"), 72, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("新增：外勤拍照区，照片随任务保存"),
            QStringLiteral("优化：照片缩略图加载更快"),
        }},
    {QStringLiteral("2.2.11"), 71, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("修复：编辑任务时自定义字段的值未回填"),
            QStringLiteral("优化：自定义字段支持日期与单选类型"),
            QStringLiteral("优化：自定义字段可调整顺序"),
        }},
    {QStringLiteral("2.2.10"), 70, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("新增：按关键词规则自动设置任务分类"),
            QStringLiteral("优化：分类规则按优先级依次匹配"),
        }},
    {QStringLiteral("2.2.9"), 69, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("修复：重命名部门后已有任务的部门未更新"),
            QStringLiteral("优化：部门列表支持拖动排序"),
        }},
    {QStringLiteral("2.2.8"), 68, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("新增：类目管理，可自定义图标与颜色"),
            QStringLiteral("优化：内置类目不可删除，仅可隐藏"),
            QStringLiteral("修复：类目颜色在深色主题下偏暗"),
        }},
    {QStringLiteral("2.2.7"), 67, QStringLiteral("2026-10-07"),
        {
            QStringLiteral("修复：更换头像后仍显示旧头像"),
            QStringLiteral("优化：头像裁剪预览更清晰"),
        }},
    {QStringLiteral("2.2.6"), 66, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：个人资料页，可填写简历与工作经历"),
            QStringLiteral("优化：工作经历按时间倒序排列"),
            QStringLiteral("优化：资料修改后自动同步到其他设备"),
        }},
    {QStringLiteral("2.2.5"), 65, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("修复：确认词前后带空格时危险操作按钮不可用"),
            QStringLiteral("优化：注销、清空等危险操作均需输入确认词"),
        }},
    {QStringLiteral("2.2.4"), 64, QStringLiteral("2026-10-06"), kMaintenanceNotes},
    {QStringLiteral("2.2.3"), 63, QStringLiteral("2026-10-06"), kMaintenanceNotes},
    {QStringLiteral("2.2.2"), 62, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：智能体访问密钥管理，可按类目授权"),
            QStringLiteral("优化：新建密钥后可一键复制"),
            QStringLiteral("说明：密钥仅在创建时完整显示一次"),
        }},
    {QStringLiteral("2.2.1"), 61, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：大模型配置页，支持连接测试"),
            QStringLiteral("优化：模型密钥仅保存在系统钥匙串"),
        }},
    {QStringLiteral("2.2.0"), 60, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：设置页「存储空间」管理——更新安装包占用展示、逐项删除与一键清理（只清下载缓存，任务数"
                           "据零接触），双端齐备"),
            QStringLiteral(
                "五版次补账收官：自 2.1.x 起回收站/搜索增强/输入增强/类目模板/统计驾驶舱/密度年历/数据管理等全部落地"),
        }},
    {QStringLiteral("2.1.9"), 59, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：数据管理页，备份导出与导入集中展示"),
            QStringLiteral("优化：导出备份时显示附件数量与大小"),
            QStringLiteral("优化：记录最近一次导出与导入时间"),
        }},
    {QStringLiteral("2.1.8"), 58, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：备份导入支持合并、跳过与覆盖三种策略"),
            QStringLiteral("优化：覆盖导入需输入「覆盖」确认"),
        }},
    {QStringLiteral("2.1.7"), 57, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("修复：导入备份后附件无法打开"),
            QStringLiteral("优化：导入前校验备份完整性"),
            QStringLiteral("优化：导入预览显示各类数据条数"),
        }},
    {QStringLiteral("2.1.6"), 56, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：统计驾驶舱，按领域展示完成率"),
            QStringLiteral("优化：统计数据随任务变化实时刷新"),
        }},
    {QStringLiteral("2.1.5"), 55, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：密度年历，一屏查看全年任务分布"),
            QStringLiteral("优化：点击月份直达月视图"),
            QStringLiteral("修复：年历在窄窗口下月份重叠"),
        }},
    {QStringLiteral("2.1.4"), 54, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：类目模板，新建任务时按类目带出默认阶段"),
            QStringLiteral("修复：模板阶段保存后顺序错乱"),
        }},
    {QStringLiteral("2.1.3"), 53, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：输入增强——粘贴图片直接成为附件"),
            QStringLiteral("优化：拖入文件自动识别类型"),
            QStringLiteral("修复：粘贴大图时界面短暂无响应"),
        }},
    {QStringLiteral("2.1.2"), 51, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：搜索增强，可搜索备注与工作小结"),
            QStringLiteral("优化：搜索结果按匹配程度排序"),
        }},
    {QStringLiteral("2.1.1"), 50, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：回收站，删除的任务保留 30 天可恢复"),
            QStringLiteral("优化：彻底删除前再次确认"),
            QStringLiteral("优化：回收站支持一键清空"),
        }},
    {QStringLiteral("2.1.0"), 49, QStringLiteral("2026-10-06"),
        {
            QStringLiteral("新增：桌面三栏布局，导航、列表与详情同屏"),
            QStringLiteral("优化：窗口宽度不足 420 时自动切换为手机布局"),
        }},
    {QStringLiteral("2.0.7"), 48, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("修复：检查更新读到旧版本缓存（manifest 请求禁用客户端缓存，永远拿最新）"),
            QStringLiteral("修复：版本更新记录与线上版本脱节——发版脚本新增「记录覆盖」硬卡点，记录缺新版直接拒发"),
        }},
    {QStringLiteral("2.0.6"), 47, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("修复：收到变更通知后重复拉取数据"),
            QStringLiteral("优化：推送失败后按 1、3、10 秒重试"),
            QStringLiteral("优化：离线状态在顶部状态点显示"),
        }},
    {QStringLiteral("2.0.5"), 46, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("新增：删除记录同步，其他设备同步删除"),
            QStringLiteral("修复：离线删除的数据重新联网后又出现"),
        }},
    {QStringLiteral("2.0.4"), 44, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("新增：多设备实时同步，一端修改其他端随即更新"),
            QStringLiteral("优化：同一条记录以较新的修改为准"),
            QStringLiteral("说明：附件文件单独上传，不占用同步流量"),
        }},
    {QStringLiteral("2.0.3"), 43, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("新增：登录与注册，数据可随账号同步"),
            QStringLiteral("说明：访客模式的数据仅保存在本机"),
        }},
    {QStringLiteral("2.0.2"), 42, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("修复：修改密码后其他设备的旧登录未失效"),
            QStringLiteral("优化：登录过期时自动回到登录页并提示"),
            QStringLiteral("优化：登录页记住上次的账号"),
        }},
    {QStringLiteral("2.0.1"), 40, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("修复：首次启动引导偶发重复出现"),
            QStringLiteral("优化：启动画面等待时间缩短"),
        }},
    {QStringLiteral("2.0.0"), 38, QStringLiteral("2026-10-05"),
        {
            QStringLiteral("新增：全新界面，毛玻璃卡片与五种主题色"),
            QStringLiteral("新增：深色模式，可跟随系统"),
            QStringLiteral("说明：2.0 起数据库升级，旧数据自动迁移"),
        }},
    {QStringLiteral("1.9.0"), 37, QStringLiteral("2026-10-04"),
        {
            QStringLiteral("新增：周报页，按周汇总已办事项"),
            QStringLiteral("新增：周一上午提醒撰写周报"),
            QStringLiteral("优化：周报可按部门筛选"),
        }},
    {QStringLiteral("1.8.0"), 36, QStringLiteral("2026-10-04"),
        {
            QStringLiteral("新增：值班表，按规则自动轮换"),
            QStringLiteral("优化：值班人员可调整顺序"),
        }},
    {QStringLiteral("1.7.5"), 35, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("修复：跨年任务的截止时间显示错误"),
            QStringLiteral("优化：周视图时间轴更紧凑"),
            QStringLiteral("优化：任务卡片显示剩余天数"),
        }},
    {QStringLiteral("1.7.4"), 34, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：任务重复规则，支持每周与每月"),
            QStringLiteral("修复：重复任务完成后未生成下一次"),
        }},
    {QStringLiteral("1.7.3"), 33, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：截止前提醒，按设定时间弹出"),
            QStringLiteral("优化：提醒可稍后再次提醒"),
            QStringLiteral("修复：提醒在应用切回前台后重复弹出"),
        }},
    {QStringLiteral("1.7.2"), 32, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("修复：删除的合作单位仍显示在列表中"),
            QStringLiteral("优化：合作单位支持联系人与电话"),
        }},
    {QStringLiteral("1.7.1"), 31, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：任务检查清单，可逐项勾选"),
            QStringLiteral("优化：清单进度显示在任务卡片上"),
            QStringLiteral("优化：清单项支持拖动排序"),
        }},
    {QStringLiteral("1.7.0"), 30, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：工作模块——会议、日程、公文、出差、用印、物资、值班七类记录"),
            QStringLiteral("优化：工作模块列表按日期倒序"),
        }},
    {QStringLiteral("1.6.4"), 29, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("修复：农历闰月显示错误"),
            QStringLiteral("优化：节气文字以主题色显示"),
            QStringLiteral("优化：农历初一显示月份名"),
        }},
    {QStringLiteral("1.6.3"), 28, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：法定节假日与调休标记"),
            QStringLiteral("修复：周末调休的工作日被当作休息日"),
        }},
    {QStringLiteral("1.6.2"), 27, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：日历显示农历与节气"),
            QStringLiteral("优化：今日日期高亮"),
        }},
    {QStringLiteral("1.6.1"), 26, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("修复：任务日志时间与本地时间相差八小时"),
            QStringLiteral("优化：日志按时间倒序排列"),
        }},
    {QStringLiteral("1.6.0"), 25, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：日历月视图，任务按截止日显示"),
            QStringLiteral("优化：点击日期查看当日任务"),
            QStringLiteral("优化：有任务的日期显示圆点"),
        }},
    {QStringLiteral("1.5.3"), 24, QStringLiteral("2026-10-03"),
        {
            QStringLiteral("新增：任务附件，可添加图片与文件"),
            QStringLiteral("修复：文件名含空格的附件无法打开"),
        }},
    {QStringLiteral("1.5.2"), 23, QStringLiteral("2026-10-02"),
        {
            QStringLiteral("修复：搜索时不区分全角与半角字符"),
            QStringLiteral("优化：搜索框支持回车确认"),
            QStringLiteral("优化：搜索结果显示所属分类"),
        }},
    {QStringLiteral("1.5.1"), 22, QStringLiteral("2026-10-02"),
        {
            QStringLiteral("新增：任务阶段，记录每个阶段的小结"),
            QStringLiteral("优化：阶段进度条以颜色区分"),
        }},
    {QStringLiteral("1.5.0"), 21, QStringLiteral("2026-10-02"),
        {
            QStringLiteral("新增：任务分类与部门"),
            QStringLiteral("优化：任务列表按时间线分组"),
            QStringLiteral("优化：新建任务默认截止日为明天"),
        }},
    {QStringLiteral("1.4.8"), 20, QStringLiteral("2026-10-02"),
        {
            QStringLiteral("超期节点红边提醒"),
            QStringLiteral("状态筛选 chips 选中态"),
        }},
};
