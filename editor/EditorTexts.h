#pragma once

#include "editor/Translate.h"

#include <vector>

namespace sibrel::editor
{

/** One text of the editor in its three languages, as UTF-8. */
struct LocalisedText
{
    const char* english;
    const char* chinese;
    const char* japanese;

    /** The text of `language`, by the same rule as tr(). */
    juce::String in (int language) const { return tr (language, english, chinese, japanese); }
};

// Every language-dependent text the editor shows, written out exactly: full-width punctuation,
// dashes, minus signs and trailing spaces are part of the texts. The font subsetting script reads
// its characters from this file, so a text added here gets its glyphs with the next run.
namespace texts
{

// Captions, items and value texts.

/** The language button names the current language. */
inline constexpr LocalisedText languageName{ "English", "中文", "日本語" };
inline constexpr LocalisedText resetCaption{ "Flat levels", "电平归零", "レベルをリセット" };
inline constexpr LocalisedText bypassedCaption{ "Bypass", "旁通", "バイパス" };
inline constexpr LocalisedText processingCaption{ "On", "启用", "有効" };
/** Mode item 1, also the mode readout in filter-bank mode. */
inline constexpr LocalisedText modeFilterBank{ "Filter bank (IIR)", "滤波器组 (IIR)", "フィルター (IIR)" };
inline constexpr LocalisedText modeSpectral{ "Spectral (FFT)", "频谱分析 (FFT)", "スペクトル (FFT)" };
/** The carrier box, in the order of the carrier parameter's choices. */
inline constexpr LocalisedText carrierItems[7]{
    { "Pink noise", "粉红噪音", "ピンクノイズ" },
    { "Fixed-seed pink", "固定种子粉红噪音", "固定シード・ピンク" },
    { "Sine", "正弦波", "正弦波" },
    { "Triangle", "三角波", "三角波" },
    { "Square", "方波", "矩形波" },
    { "Sawtooth", "锯齿波", "のこぎり波" },
    { "Half sine (DC removed)", "半正弦波（去直流）", "半正弦波（DC 除去）" },
};
/** The low-delay slider at 0. */
inline constexpr LocalisedText lowDelayAuto{ "Auto", "自动", "自動" };
/** The carrier-bandwidth knob at 0. */
inline constexpr LocalisedText bandwidthNarrow{ "Narrow", "最窄", "最狭" };
/** The carrier-bandwidth knob at 200. */
inline constexpr LocalisedText bandwidthOpen{ "Open", "全开", "全開" };
inline constexpr LocalisedText bandsCaption{ "Channels", "通道数量", "バンド数" };
inline constexpr LocalisedText carrierCaption{ "Carrier", "载波", "キャリア" };
inline constexpr LocalisedText noiseWidthCaption{ "Noise width", "噪音宽度", "ノイズ幅" };
inline constexpr LocalisedText modeCaption{ "Mode", "模式", "モード" };
inline constexpr LocalisedText lowDelayCaption{ "LF delay", "低频延迟", "低域遅延" };
inline constexpr LocalisedText bankPanelCaption{ "Gain + peak", "增益 + 峰值", "ゲイン + ピーク" };
/** The mode readout in spectral mode: prefix, delay, " ms / ", taps, suffix. */
inline constexpr LocalisedText lfAnalysisPrefix{ "LF analysis ", "低频分析 ", "低域解析 " };
inline constexpr LocalisedText tapsSuffix{ " taps", " 抽头", " タップ" };
inline constexpr LocalisedText outputCaption{ "Output", "输出", "出力" };
/** Under the knobs, from "start" to "bitDepth". */
inline constexpr LocalisedText knobCaptions[8]{
    { "Min Hz", "最小频率", "最低周波数" },
    { "Max Hz", "最大频率", "最高周波数" },
    { "Attack", "起音", "アタック" },
    { "Release", "释音", "リリース" },
    { "Input width", "输入宽度", "入力の幅" },
    { "Bandwidth", "载波带宽", "キャリア帯域" },
    { "Sample rate", "采样率", "サンプルレート" },
    { "Bit depth", "位深", "ビット深度" },
};
/** The hint line while the pointer is on the title area. */
inline constexpr LocalisedText aboutHint{ "About Orvanel Sibrel", "关于 Orvanel Sibrel Tessivo",
                                          "Orvanel Sibrel について" };
/** The channel strip's free area when fewer than 8 bands are shown. */
inline constexpr LocalisedText channelBankTitle{ "Channel bank", "频谱通道", "周波数バンド" };
/** Ends every fader's tooltip. */
inline constexpr LocalisedText drawingHint{ "Drag across bands to draw gains; double-click: 0 dB.",
                                            "按住划动调节多通道；双击：0 dB。",
                                            "ドラッグで複数バンドを調整。ダブルクリック：0 dB。" };

// Tooltips, shown in the hint line.
inline constexpr LocalisedText languageTip{ "Click to cycle English, Chinese and Japanese.",
                                            "点击循环切换中文、English、日本語。",
                                            "クリックで英語・中国語・日本語を切り替え。" };
inline constexpr LocalisedText bypassTip{ "Enable or bypass processing; host delay stays compensated.",
                                          "启用或旁通处理，保留宿主延迟补偿。",
                                          "処理の有効・バイパスを切り替え。遅延補正は維持。" };
inline constexpr LocalisedText resetTip{ "Reset all 128 band gains to 0 dB.", "全部 128 条通道增益恢复为 0 dB。",
                                         "全 128 バンドのゲインを 0 dB に戻す。" };
inline constexpr LocalisedText carrierTip{
    "Select excitation waveform; periodic carriers use each band's centre frequency.",
    "选择激励波形；周期载波使用各通道的中心频率。", "励振波形を選択。周期波形は各バンドの中心周波数で発振。"
};
inline constexpr LocalisedText bandsTip{ "8-22 bands fit; above 22 scroll horizontally. Below 8 keeps the same width.",
                                         "8–22 通道自动调宽；超过 22 横向滚动，少于 8 宽度固定。",
                                         "8～22 バンドは幅を自動調整。23 以上は横スクロール。8 未満は固定幅。" };
inline constexpr LocalisedText modeTip{
    "IIR: bandpass filters measure band levels. FFT: frequency-warped spectral power analysis.",
    "IIR：带通滤波器组提取通道电平；FFT：频率弯曲频谱分析提取通道功率。",
    "IIR：帯域フィルターでレベルを検出。FFT：周波数ワーピングで帯域パワーを解析。"
};
inline constexpr LocalisedText frameTip{
    "128-4096 analysis taps. Larger sizes improve separation but increase latency and CPU load.",
    "128–4096 分析抽头；越大分离度越高，延迟与 CPU 占用越高。",
    "128～4096 タップ。大きいほど分離性能・遅延・CPU 負荷が増加。"
};
inline constexpr LocalisedText lowDelayTip{
    "Low-band analysis budget. Auto uses the selected FFT size; actual delay is shown above.",
    "低频分析时间预算；自动使用完整 FFT 档位，生效时间见上方。",
    "低域の解析時間。自動では FFT 長を最大限使用。実際の値は上に表示。"
};
inline constexpr LocalisedText noiseWidthTip{ "Stereo width for pink-noise carriers only. 0% mono, 100% stereo.",
                                              "仅两种粉红噪音可用；0% 单声道，100% 立体声。",
                                              "ピンクノイズ専用の幅。0% モノ、100% ステレオ。" };
inline constexpr LocalisedText gainTip{ "Output gain and peak level. Double-click resets to -3 dB.",
                                        "输出增益与峰值电平；双击恢复 −3 dB。",
                                        "出力ゲインとピーク。ダブルクリックで −3 dB。" };
/** The knobs, from "start" to "bitDepth". */
inline constexpr LocalisedText knobTips[8]{
    { "First channel centre frequency; also used for a single channel.", "第一个通道的中心频率，单通道也使用此值。",
      "最初のバンドの中心周波数。1 バンド時もこの値を使用。" },
    { "Last channel centre frequency; inactive for one channel, limited by sample rate.",
      "最后一个通道的中心频率；单通道时禁用，受采样率限制。",
      "最後のバンドの中心周波数。1 バンド時は無効。サンプルレートで制限。" },
    { "Envelope attack; default 0.5 ms.", "包络起音，默认 0.5 ms。", "エンベロープのアタック。初期値 0.5 ms。" },
    { "Envelope release; default 6 ms.", "包络释音，默认 6 ms。", "エンベロープのリリース。初期値 6 ms。" },
    { "Adjust input stereo width before all processing. 0% mono, 100% original.",
      "所有处理前先调节输入宽度；0% 单声道，100% 原始。", "全処理の前に入力幅を調整。0% モノ、100% 元の幅。" },
    { "Carrier filter only. Left: narrow, Q at least 16; middle: reference; right: open. Sine bypasses it.",
      "调节载波带宽；最左 Q≥16，中间基准，最右全开；正弦载波直通。",
      "キャリア帯域のみ。左端は Q≥16、中央は基準、右端は全開。正弦波はバイパス。" },
    { "8000 Hz to project rate. Maximum follows the project; conversion delay is compensated.",
      "8000 Hz 至工程采样率；最大值跟随工程，转换延迟自动补偿。",
      "8000 Hz～プロジェクトの値。最大で自動追従。変換遅延も補正。" },
    { "4.0-32.0 bits with fractional steps. 32 preserves floating-point precision.",
      "4.0–32.0 bit，支持小数；32 时保留浮点精度。", "4.0～32.0 bit。小数にも対応。32 では浮動小数点精度を維持。" },
};

// The About panel.
inline constexpr LocalisedText tagline{ "Turn any sound into noise", "「Tessivo」把任何声音变成噪音",
                                        "あらゆる音をノイズに" };
inline constexpr LocalisedText versionLabel{ "Version", "版本", "バージョン" };
inline constexpr LocalisedText buildLabel{ "Build", "构建", "ビルド" };
inline constexpr LocalisedText projectHeading{ "Project & use", "项目与使用", "プロジェクトと利用" };
inline constexpr LocalisedText description{
    "A noise vocoder with independent band carriers, made for lo-fi music and sound design. ",
    "以独立频谱载波重塑声音，用于低保真音乐与声音设计\n",
    "帯域ごとの独立キャリアで音を再構成。Lo-Fi 音楽やサウンドデザインに。"
};
inline constexpr LocalisedText creditsHeading{ "Credits & notice", "致谢与声明", "クレジットと注意事項" };
inline constexpr LocalisedText designerCredit{ "Concept, DSP architecture, presets and interface:",
                                               "产品构思、DSP 核心架构、预设与界面设计：",
                                               "企画・DSP 基本設計・プリセット・UI デザイン：" };
inline constexpr LocalisedText acknowledgement{
    "Thanks to the JUCE project. Third-party components retain their own licences. Provided as-is, without warranty.",
    "感谢 JUCE 项目提供基础框架\n第三方组件遵循各自许可；本软件按现状提供，不作担保",
    "基盤を提供する JUCE "
    "プロジェクトに感謝します。第三者コンポーネントは各ライセンスに従います。本ソフトウェアは無保証です。"
};
/** The link text: the designer's name as each language writes it. */
inline constexpr LocalisedText designerName{ "Lan Qiyue", "蓝栖月", "ラン・チーユエ" };
inline constexpr LocalisedText implementationCredit{
    "Built by the Orvanel Sibrel team on the JUCE framework.",
    "由 Orvanel Sibrel 团队基于 JUCE 框架开发。",
    "Orvanel Sibrel チームが JUCE フレームワークで開発。",
};

// What a screen reader calls a band fader: "Band 12, 1.2 kHz".
inline constexpr LocalisedText bandWord{ "Band", "通道", "バンド" };
inline constexpr LocalisedText listComma{ ", ", "，", "、" };

/** Every text above, once, for checks that must cover them all (glyphs in the fonts). */
inline std::vector<const LocalisedText*> allTexts()
{
    std::vector<const LocalisedText*> all{
        &languageName, &resetCaption, &bypassedCaption, &processingCaption, &modeFilterBank, &modeSpectral,
    };
    for (const auto& item : carrierItems)
        all.push_back (&item);
    for (const auto* text :
         { &lowDelayAuto, &bandwidthNarrow, &bandwidthOpen, &bandsCaption, &carrierCaption, &noiseWidthCaption,
           &modeCaption, &lowDelayCaption, &bankPanelCaption, &lfAnalysisPrefix, &tapsSuffix, &outputCaption })
        all.push_back (text);
    for (const auto& caption : knobCaptions)
        all.push_back (&caption);
    for (const auto* text : { &aboutHint, &channelBankTitle, &drawingHint, &languageTip, &bypassTip, &resetTip,
                              &carrierTip, &bandsTip, &modeTip, &frameTip, &lowDelayTip, &noiseWidthTip, &gainTip })
        all.push_back (text);
    for (const auto& tip : knobTips)
        all.push_back (&tip);
    for (const auto* text :
         { &tagline, &versionLabel, &buildLabel, &projectHeading, &description, &creditsHeading, &designerCredit,
           &acknowledgement, &designerName, &implementationCredit, &bandWord, &listComma })
        all.push_back (text);
    return all;
}

} // namespace texts

} // namespace sibrel::editor
