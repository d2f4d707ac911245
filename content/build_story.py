#!/usr/bin/python3
"""Writes content/nazotoki.json, the bundled sample story 「月読の時計」.

The script is the story's source: each section is a list of talks written with the small helpers
below, so the writer never has to count ids or repeat the background of every line. Ids are
numbered per chapter (Jump and the choice ids look talks up within the chapter), and jumps are
written as labels that are resolved when the file is written.

The puzzle regions (answer_x/answer_y = centre, y downward, in pixels of a 750 x 935 picture)
are read back by tools/make_assets.py, which draws the thing to find exactly there.

A line a reader needs to solve the puzzles and the last accusation carries clue=1: it goes into
the player's clue notebook as it is read. Only marked lines carry the "clue" key in the file.

Run: python3 content/build_story.py   (then python3 tools/make_assets.py)
"""
import json
import os
import sys

HAYATO = "朝霧 ハヤト"
MIO = "白石 ミオ"
GENZO = "桐生 源三"
AYANE = "桐生 アヤネ"
REN = "藤堂 レン"
KOYUKI = "小雪"

PUZZLE_W, PUZZLE_H = 750, 935
# The least width and height of an answer region, in picture pixels. A region narrower than a
# fingertip is grown for the finger by the game (to 88 on the canvas), so a region may hug a thin
# thing, such as one book's spine among others, rather than reach over its neighbours.
MIN_REGION = 56


class Section:
    def __init__(self, name):
        self.name = name
        self.talks = []
        self.bg = ""
        self.chara = ""
        self.bgm_next = ""

    def scene(self, bg=None, chara=None):
        """Sets the background and the character shown from the next line on."""
        if bg is not None:
            self.bg = bg
        if chara is not None:
            self.chara = chara
        return self

    def say(self, speaker, text, **kw):
        t = {"speaker": speaker, "text": text}
        chara = kw.pop("chara", None)
        if chara is not None:
            self.chara = chara
        bg = kw.pop("bg", None)
        if bg is not None:
            self.bg = bg
        t["back_image"] = self.bg
        t["character"] = self.chara
        t.update(kw)
        self.talks.append(t)
        return t

    def nar(self, text, **kw):
        """Narration: no speaker, and by default no character on screen."""
        if "chara" not in kw:
            kw["chara"] = ""
        return self.say("", text, **kw)

    def puzzle(self, key, question, hint, answer, region, **kw):
        x, y, w, h = region
        t = {
            "type": "etoki",
            "speaker": "",
            "text": "",
            "back_image": self.bg,
            "character": "",
            "illust": "puzzle_" + key + ".png",
            "question": question,
            "hint": hint,
            "answer": answer,
            "answer_image": "answer_" + key + ".png",
            "answer_x": x,
            "answer_y": y,
            "answer_w": w,
            "answer_h": h,
        }
        t.update(kw)
        self.talks.append(t)
        return t


class Chapter:
    def __init__(self, name):
        self.name = name
        self.sections = []

    def section(self, name):
        s = Section(name)
        self.sections.append(s)
        return s


story = []

# ---------------------------------------------------------------------------------------------
# 第一章 嵐の洋館
# ---------------------------------------------------------------------------------------------
c1 = Chapter("第一章　嵐の洋館")
story.append(c1)

s = c1.section("1-1　嵐の夜の訪問者")
s.scene(bg="bg_road_night")
# The enlargement moves on by itself after 2.75 s, so it carries no line: the line waits for
# the tap on the talk after it.
s.nar("", move="kakudai", bgm="arashi", se="se_rain")
s.nar("十一月の終わり。山あいの道を、冷たい雨が叩いていた。")
s.say(MIO, "ハヤトくん、バス、本当にもう来ないの……？", chara="mio_worry", move="fadein")
s.say(HAYATO, "土砂崩れで運休だってさ。次は明日の朝だ。")
s.say(MIO, "そんなぁ……傘もボロボロだし、このままじゃ風邪ひいちゃうよ。")
s.nar("空が白く裂けた。", move="flash", se="se_thunder")
s.say(HAYATO, "ミオ、あそこに明かりが見える。坂の上の洋館だ。", chara="mio_normal")
s.say(MIO, "桐生《きりゅう》邸……だよね。時計のコレクションで有名な、あのお屋敷。")
s.say(HAYATO, "事情を話して、雨宿りさせてもらおう。")
s.nar("重い扉を叩くと、しばらくして小柄なメイドが顔を出した。", bg="bg_entrance", se="se_knock", bgm="yakata")
s.say(KOYUKI, "まあ、ずぶ濡れ……！　どうぞ、早く中へお入りください。", chara="koyuki_normal", move="fadein")
s.say(KOYUKI, "わたくし、当家のメイドの小雪と申します。旦那様にお伝えしてまいりますね。")
s.say(MIO, "ハヤトくん、見て。玄関に傘立てがあるよ。赤い傘がきれい……。", chara="mio_normal")
s.say(HAYATO, "赤い傘だけ乾いてるな。今日は誰も使っていないらしい。", clue=1)
s.say(GENZO, "……旅の方かね。こんな夜に難儀なことだ。", chara="genzo_normal", move="fadein", se="se_footsteps")
s.say(GENZO, "わしが当主の｜桐生源三《きりゅうげんぞう》だ。一晩くらい泊まっていくといい。")
s.say(HAYATO, "ありがとうございます。朝霧ハヤトです。こっちは同級生の白石ミオ。")
s.say(GENZO, "今夜は孫のアヤネと、絵描きの藤堂くんも泊まっておる。夕食は八時だ。")
s.nar("屋敷のどこかで、無数の時計が一斉に時を刻んでいた。", se="se_clock")

s = c1.section("1-2　消えた月読の時計")
s.scene(bg="bg_dining")
s.nar("夕食が終わったのは八時半。暖炉の火がぱちぱちと音を立てている。", move="chequersboard", bgm="yakata")
s.say(AYANE, "ハヤトさん、ミオさん。祖父が無理を言っていませんか？", chara="ayane_normal", move="fadein")
s.say(MIO, "とんでもないです！　ごはん、すっごく美味しかったです。", chara="mio_smile")
s.say(REN, "アヤネさん、源三さんは機嫌がいいんだよ。明日は大事な商談があるからね。", chara="ren_normal", move="fadein")
s.say(AYANE, "……商談。", chara="ayane_sad")
s.say(HAYATO, "（アヤネさんの表情が曇った。何かあるのか？）")
s.say(AYANE, "……ごめんなさい、少し頭が痛くて。先にお部屋で休ませていただきますね。")
s.nar("アヤネが食堂を出ていくと、藤堂もアトリエへ引き上げていった。", chara="")
s.nar("ハヤトとミオは暖炉のそばに残り、雨の音を聞きながら話しこんだ。")
s.nar("置き時計の針が、九時を回ったころ――", se="se_clock")
s.say(GENZO, "うおおおっ！　誰か！　誰か来てくれ！", chara="", move="shake", se="se_surprise", bgm="kinpaku")
s.nar("叫び声は書斎からだった。ハヤトとミオは廊下を駆けた。", bg="bg_corridor", se="se_footsteps")
s.say(GENZO, "時計が……月読の時計がない！", bg="bg_study", chara="genzo_angry")
s.say(MIO, "つくよみ……？", chara="mio_worry")
s.nar("騒ぎを聞きつけて、小雪と藤堂が駆けつけた。少し遅れて、アヤネも二階から下りてきた。")
s.say(AYANE, "祖母の形見の懐中時計です。銀の蓋に、三日月が彫ってあって……。", chara="ayane_sad", clue=1)
s.say(GENZO, "夕食の前には、確かにこの飾り棚にあったのだ！", chara="genzo_angry")
s.say(HAYATO, "源三さん、部屋の物には触らないでください。犯人の手がかりが残っているかもしれない。")
s.say(HAYATO, "窓が少し開いている……。外は土砂降りだ。")
s.say(HAYATO, "窓の下は山茶花の生け垣か。雨で赤い花びらが散っている。", clue=1)
s.puzzle(
    "footprint",
    "書斎のどこかに、雨の中を歩いてきた者の跡が残っている。それはどこ？",
    "床をよく見てみよう。窓から入ってきたなら、足元に何が残る？",
    "窓ぎわの床板に、濡れた小さな足跡が残っていた。犯人は庭から窓を通って書斎に入ったのだ。",
    (585, 735, 160, 160),
)
s.say(HAYATO, "窓のそばの床に、濡れた足跡がある。", chara="mio_normal", se="se_chime")
s.say(MIO, "ほんとだ……。でも、ずいぶん小さい足跡だね。")
s.say(HAYATO, "犯人は庭から窓を開けて入った。しかも、足の小さな人物だ。", clue=1)
s.say(HAYATO, "僕たちは九時まで食堂にいたけど、書斎のほうへ行く人は見なかった。だから庭を回ったんだ。")

s = c1.section("1-3　止まった時計")
s.scene(bg="bg_hall")
s.nar("一同は大広間に集められた。庭へ出るガラス戸があり、壁という壁に時計が掛かっている。", bgm="kinpaku", se="se_clock")
s.say(GENZO, "わしは八時半に夕食の席を立って、応接間で電話をしておった。書斎に入ったのは九時過ぎだ。", chara="genzo_normal", move="fadein")
s.say(HAYATO, "つまり盗まれたのは八時半から九時のあいだ……もっと絞れないかな。")
s.say(MIO, "ねえハヤトくん、あそこの時計……なんだか変じゃない？", chara="mio_normal")
s.puzzle(
    "clocks",
    "壁に掛かった時計のうち、一つだけ止まってしまった時計がある。それはどれ？",
    "ほとんどの時計は同じ時刻を指している。針の向きを見比べてみよう。",
    "右下の振り子時計だけが八時四十分を指して止まっていた。ガラスが割れている。犯人がぶつかった拍子に止まったのだ。",
    (560, 700, 210, 310),
)
s.say(HAYATO, "右下の振り子時計だけ、八時四十分で止まっている。", chara="genzo_normal", move="yoru", se="se_chime", clue=1)
s.say(HAYATO, "ガラスが割れてる。犯人は庭からあのガラス戸で戻って、ここにぶつかったんだ。")
s.say(GENZO, "では、犯行は八時四十分……！", chara="genzo_angry")
s.say(MIO, "その時間、みんなどこにいたんだろう。", chara="mio_worry")
s.say(HAYATO, "一人ずつ話を聞こう。藤堂さん、小雪さん、アヤネさん。")
s.say(HAYATO, "足の小さな人物……決めつけるのはまだ早いけどね。")
s.say(MIO, "うん。わたしも手伝うよ、探偵さん。", chara="mio_smile")
s.nar("雨はまだ、止む気配がなかった。", se="se_rain")
s.nar("第一章　完", status="clear", se="stage_clear")

# ---------------------------------------------------------------------------------------------
# 第二章 三つの証言
# ---------------------------------------------------------------------------------------------
c2 = Chapter("第二章　三つの証言")
story.append(c2)

s = c2.section("2-1　画家の証言")
s.scene(bg="bg_studio")
s.nar("離れのアトリエ。油絵の具の匂いが立ちこめている。", move="chequersboard", bgm="suiri")
s.say(REN, "僕かい？　八時半からずっとここで絵を描いていたよ。一歩も出ていない。", chara="ren_normal", move="fadein")
s.say(HAYATO, "誰か、それを見ていた人は？")
s.say(REN, "いないね。画家は孤独な生き物なのさ。", chara="ren_smile")
s.say(MIO, "これ、亡くなった奥様の肖像画ですか？　すてきな絵……。", chara="mio_normal")
s.say(REN, "源三さんに頼まれてね。肖像画の間に、奥様の古い絵と並べて飾るんだ。明日の朝までに仕上げたいんだ。", chara="ren_normal")
s.say(HAYATO, "（一歩も出ていない、か。このアトリエに、その言葉と食い違うものはないか？）")
s.puzzle(
    "umbrella",
    "「一歩も出ていない」という藤堂の言葉と食い違うものがアトリエにある。それはどこ？",
    "雨の夜に外へ出たら、持ち物はどうなる？　床の水たまりにも注目。",
    "扉の横に立てかけた傘から、まだ水が滴っていた。藤堂はついさっき外に出ていたのだ。",
    (110, 647, 180, 356),
)
s.say(HAYATO, "藤堂さん。扉の横の傘、まだ濡れていますね。", chara="ren_normal", se="se_chime", clue=1)
s.say(REN, "…………。", move="yoru")
s.say(REN, "参ったな。実は八時半を過ぎたころ、庭で煙草を吸っていたんだ。", chara="ren_smile")
s.say(REN, "源三さんは屋敷での煙草が大嫌いでね。言い出せなかった。")
s.say(HAYATO, "そのとき、何か見ませんでしたか？")
s.say(REN, "……そういえば。書斎の窓のほうへ、赤い傘が歩いていくのを見たよ。", chara="ren_normal", clue=1)
s.say(MIO, "赤い傘！　玄関にあった、あの……？", chara="mio_worry")
s.say(REN, "顔までは見えなかった。背の低い人影だったな。", chara="ren_normal", clue=1)

s = c2.section("2-2　メイドの証言")
s.scene(bg="bg_entrance")
s.nar("台所へ向かう途中、二人は玄関の傘立てをのぞいた。", bgm="suiri", se="se_rain")
s.say(MIO, "ハヤトくん、赤い傘……濡れてるよ。", chara="mio_worry", move="fadein")
s.say(HAYATO, "僕たちが着いたときは、この傘だけ乾いていた。今夜、誰かが差して外へ出たんだ。", clue=1)
s.say(HAYATO, "骨のあいだに、赤い花びらが挟まってる。書斎の窓の下の、山茶花だ。", clue=1)
s.say(MIO, "じゃあ、藤堂さんが見た赤い傘は、本当に書斎の窓へ……。", chara="mio_normal")
s.nar("台所では、小雪が後片付けをしていた。", bg="bg_kitchen", chara="", se="se_cup")
s.say(KOYUKI, "わたくしは八時半に、アヤネお嬢様のお部屋へお茶をお持ちしました。", chara="koyuki_normal", move="fadein")
s.say(KOYUKI, "お嬢様は頭が痛いとおっしゃって、先にお休みになっていたのですが……。")
s.say(HAYATO, "アヤネさんの顔は見ましたか？")
s.say(KOYUKI, "いえ……ノックをしてもお返事がなくて。よくお休みなのだと思い、お盆を扉の前に置いてまいりました。", chara="koyuki_worry", clue=1)
s.say(MIO, "小雪さん、その赤い傘って誰のものなんですか？", chara="mio_normal")
s.say(KOYUKI, "あれは……わたくしが奥様からいただいた傘でございます。", chara="koyuki_worry")
s.say(HAYATO, "（小雪さんの傘……。しかも小雪さんは小柄だ。）")
s.say(HAYATO, "流しの横に、下げてきたカップが並んでいるな。", chara="")
s.puzzle(
    "cups",
    "今夜、みんなに出したお茶のカップ。一つだけ、誰も口をつけていないカップがある。それはどれ？",
    "飲み終えたカップと、そうでないカップ。中身の量を見比べてみよう。",
    "左から四番目のカップだけ、お茶がなみなみと残っていた。アヤネの部屋の前に置かれたお茶だ。ノックに返事はなく、お茶にも手がつけられていない。八時半、アヤネは本当に部屋にいたのだろうか。",
    (478, 500, 120, 150),
)
s.say(HAYATO, "このカップだけ、お茶が満杯のままだ。アヤネさんの部屋に置いたものですね？", chara="koyuki_worry", se="se_chime", clue=1)
s.say(KOYUKI, "は、はい……。お嬢様、お飲みにならなかったのですね……。")
s.say(HAYATO, "（返事のないドア、手つかずのお茶。アヤネさんは、本当に部屋にいたのか？）")
s.say(MIO, "ハヤトくん……小さな足跡に、小雪さんの赤い傘……。もしかして……。", chara="mio_worry")
s.say(HAYATO, "どうする……。小雪さんを問い詰めるか？", label="q_koyuki")
choice_koyuki = s.say("", "", type="choice", chara="koyuki_worry",
                      choice_a="小雪さんを問い詰める", choice_b="まだ決めつけない",
                      label="choice_koyuki")
choice_koyuki["choice_a_id"] = "bad_koyuki"
choice_koyuki["choice_b_id"] = "ok_koyuki"
# The pop-in moves on by itself half a second in: the line comes on the talk after it.
s.nar("", chara="koyuki_worry", label="bad_koyuki", move="kyotyo")
s.say(HAYATO, "――そうか！")
s.say(HAYATO, "小雪さん、あなたが時計を盗んだんですね！")
s.say(KOYUKI, "ち、違います……！　わたくし、そんな……！", se="se_surprise", move="shake")
s.nar("小雪は泣き崩れた。本当の犯人は、その夜のうちに時計を持ち去った……。", chara="", bgm="stop")
s.nar("BAD END　早すぎた告発", status="badend", jump="choice_koyuki")
s.say(HAYATO, "……いや、まだだ。傘は誰にでも持ち出せる。", chara="koyuki_worry", label="ok_koyuki",
      bgm="suiri")
s.say(HAYATO, "小雪さん、八時四十分ごろはどこに？")
s.say(KOYUKI, "ここで旦那様のお夜食を作っておりました。オーブンの記録が残っているはずです。", chara="koyuki_normal", clue=1)
s.say(MIO, "本当だ。八時三十五分から九時まで動いてて、八時四十分にも扉を開けた記録がある。", chara="mio_normal")
s.say(HAYATO, "時計が止まった八時四十分、小雪さんは台所にいた。残るのは……。")

s = c2.section("2-3　孫娘の秘密")
s.scene(bg="bg_corridor")
s.nar("二階の廊下。アヤネの部屋の扉は、固く閉ざされていた。", bgm="kinpaku", se="se_footsteps")
s.say(MIO, "アヤネさん、少しお話を聞かせてもらえますか？", chara="mio_normal", se="se_knock")
s.say(AYANE, "……どうぞ。", bg="bg_ayane_room", chara="ayane_sad", move="fadein", se="se_door")
s.say(HAYATO, "八時半ごろ、どこにいましたか？")
s.say(AYANE, "部屋で休んでいました。頭が痛くて……。")
s.say(HAYATO, "小雪さんの置いたお茶は、手つかずでしたよ。")
s.say(AYANE, "……眠っていて、気づかなかったんです。", move="yoru")
s.say(MIO, "アヤネさんの靴……裾が濡れてる。それに、赤い花びらが一枚……。", chara="mio_worry", clue=1)
s.say(HAYATO, "（小さな靴。濡れた裾に、山茶花の花びら。アヤネさんは、外に出ていた。）")
s.say(AYANE, "祖父は明日、あの時計を骨董商に売るつもりなんです。", chara="ayane_sad", clue=1)
s.say(AYANE, "祖母が大切にしていた時計なのに……。肖像画の間の祖母の絵も、あの時計を胸に下げているんです。")
s.say(HAYATO, "だから時計を盗んだ……と言うつもりはありません。まだ証拠がない。")
s.say(AYANE, "…………。")
s.say(HAYATO, "ミオ、書庫へ行こう。源三さんの話が本当か、確かめたい。", chara="mio_normal")
s.nar("第二章　完", status="clear", se="stage_clear")

# ---------------------------------------------------------------------------------------------
# 第三章 月読の真実
# ---------------------------------------------------------------------------------------------
c3 = Chapter("第三章　月読の真実")
story.append(c3)

s = c3.section("3-1　隠し金庫")
s.scene(bg="bg_library")
s.nar("書庫。天井まで届く本棚が、ぐるりと部屋を囲んでいた。", move="chequersboard", bgm="suiri")
s.say(GENZO, "確かに、明日あの時計を手放すつもりだった。借金があってな。", chara="genzo_normal", move="fadein")
s.say(GENZO, "売買の契約書は、この書庫の隠し金庫にしまってある。")
s.say(HAYATO, "金庫を開けてもいいですか？")
s.say(GENZO, "うむ……だが、開け方を忘れてしもうた。確か、桐生家の紋《もん》にまつわる本が鍵だったはずだ。")
s.say(MIO, "桐生家の紋って、三日月ですよね。時計の蓋と同じ。", chara="mio_normal", clue=1)
s.puzzle(
    "books",
    "この本棚のどれか一冊が、隠し金庫の鍵になっている。桐生家の紋にまつわる本はどれ？",
    "桐生家の紋は三日月。背表紙の印を一冊ずつ見てみよう。",
    "中段の、三日月の印がついた本を引くと、奥で鍵の外れる音がした。これが隠し金庫の仕掛けだった。",
    (402, 470, 60, 200),
)
s.say(HAYATO, "三日月の印の本……これだ。", chara="", se="se_book")
s.nar("本を引くと、棚の奥で重い音がして、小さな扉が開いた。", se="se_safe", move="flash")
s.say(GENZO, "契約書は……ある。だが、これは何だ？", chara="genzo_normal")
s.say(HAYATO, "写真……ですね。源三さんと、若い女性が、時計を持って笑っている。")
s.say(GENZO, "妻だ……。この写真は、肖像画の間の、妻の絵の額の下に飾っていたはずだが……。", clue=1)
s.say(HAYATO, "金庫の開け方を知るのは桐生家の人だけ。その誰かが、肖像画の間から写真を動かした……？", move="yoru", clue=1)
s.say(MIO, "ハヤトくん、もしかして、時計もそこに……！", chara="mio_normal")
s.say(HAYATO, "みんなを肖像画の間に集めてください。全部、わかりました。")

s = c3.section("3-2　最後の推理")
s.scene(bg="bg_portrait_hall")
s.nar("", bgm="kinpaku", move="kakudai")
s.nar("肖像画の間。代々の当主と、その家族の顔が並んでいる。")
s.say(HAYATO, "時計を盗んだ人物は、八時半に部屋を抜け出し、赤い傘を差して庭へ出た。", chara="", se="se_thunder")
s.say(HAYATO, "書斎の窓から入り、月読の時計を持ち出した。大広間のガラス戸から戻るとき振り子時計にぶつかり、時計は八時四十分で止まった。")
s.say(HAYATO, "足跡は小さく、藤堂さんが見た人影も背が低かった。")
s.say(HAYATO, "そしてその人物は、部屋で休んでいたふりをした。……アヤネさん、あなたです。")
s.say(AYANE, "わ、わたしはずっと部屋で寝ていました……！　証拠なんて、どこにも……！", chara="ayane_sad",
      move="shake", se="se_surprise")
s.say(MIO, "ハヤトくん……。", chara="mio_worry")
# The climax dialog's six buttons carry the scene's own labels (問い詰める, 黙って見守る, 証拠を示す,
# 話を聞く, 部屋を調べる, 時計を見る); the ids below follow them, and choice_a..f repeat them for
# the writers.
climax = s.say(HAYATO, "（アヤネさんに、どう向き合う……？）", chara="ayane_sad", type="choice_climax",
               label="climax",
               choice_a="問い詰める", choice_b="黙って見守る", choice_c="証拠を示す",
               choice_d="話を聞く", choice_e="部屋を調べる", choice_f="時計を見る")
climax["choice_a_id"] = "w_press"
climax["choice_b_id"] = "w_silent"
climax["choice_c_id"] = "right"
climax["choice_d_id"] = "w_listen"
climax["choice_e_id"] = "w_search"
climax["choice_f_id"] = "w_clock"
s.say(AYANE, "知りません！　何も知りません……！", label="w_press", jump="climax", chara="ayane_sad")
s.say(MIO, "ハヤトくん、黙ってちゃだめだよ。ここで引いたら、時計は二度と戻らない。",
      label="w_silent", jump="climax", chara="mio_worry")
s.say(HAYATO, "（話はもう十分に聞いた。必要なのは、言い逃れのできない証拠だ。）", label="w_listen",
      jump="climax", chara="ayane_sad")
s.say(HAYATO, "（隠し場所を探すのは後だ。まずは、アヤネさん自身に認めてもらわないと。）",
      label="w_search", jump="climax", chara="ayane_sad")
s.say(HAYATO, "（振り子時計は八時四十分で止まったまま。それはもう分かっている。）", label="w_clock",
      jump="climax", chara="ayane_sad")
s.nar("", label="right", chara="ayane_sad", move="kyotyo")
s.say(HAYATO, "――証拠なら、あります。", se="se_chime")
s.say(HAYATO, "ノックに返事のなかった部屋。扉の前に置かれたまま、手つかずだったお茶。")
s.say(HAYATO, "玄関の赤い傘は濡れて、骨に山茶花の花びらが挟まっていた。書斎の窓の下に咲く花です。")
s.say(HAYATO, "あなたの濡れた裾にも、同じ花びらがついていた。そして書斎の小さな足跡は、あなたの靴とまったく同じ大きさでした。")
s.say(AYANE, "…………。")
s.say(HAYATO, "あなたは時計を売らせたくなかった。だから隠した。盗むためじゃない。")
s.say(HAYATO, "そして隠し場所は、この部屋だ。")
s.puzzle(
    "portrait",
    "アヤネが月読の時計を隠した場所が、この部屋にある。それはどこ？",
    "三枚の肖像画を見比べてみよう。一枚だけ、様子のおかしな額がある。",
    "真ん中の、祖母の肖像画だけが傾いていた。額の下から銀の鎖がのぞいている。時計は額の裏に掛けられていたのだ。",
    (375, 440, 260, 400),
)
s.nar("傾いた額の裏から、銀色の懐中時計が現れた。", chara="", se="se_chime", move="flash")
s.say(GENZO, "月読の……時計……。", chara="genzo_normal")
s.say(AYANE, "おばあさまの時計を、知らない人に渡したくなかったの……。", chara="ayane_sad")
s.say(AYANE, "金庫の開け方は、おばあさまに教わりました。額の裏に時計を掛けるのに、写真を外して金庫へ……。ごめんなさい、おじいさま。")
s.say(GENZO, "……わしこそ、すまなかった。借金は、別の方法で何とかしよう。", chara="genzo_normal")
s.say(GENZO, "この時計は、お前が持っていなさい。", bgm="yoake")
s.nar("事件解決", status="clear", se="stage_clear")

s = c3.section("3-3　夜明け")
s.scene(bg="bg_black")
# A second of the dark before the line, which waits for the tap.
s.nar("", move="noimage", bgm="yoake")
s.nar("…………。")
s.nar("窓の外が、白み始めていた。", bg="bg_garden_dawn", move="eyeopen", se="se_bird")
s.say(MIO, "ハヤトくん、起きて！　雨、止んだよ！", chara="mio_smile", move="fadein")
s.say(HAYATO, "……ん。いつの間にか寝てたのか。")
s.say(REN, "おはよう、名探偵くん。肖像画、ちゃんと仕上がったよ。", chara="ren_smile", move="fadein")
s.say(REN, "奥様の胸に、月読の時計を描き足したんだ。")
s.say(AYANE, "ハヤトさん、ミオさん。本当にありがとうございました。", chara="ayane_normal", move="fadein")
s.say(AYANE, "この時計、おばあさまと同じように、ずっと大切にします。")
s.say(KOYUKI, "朝ごはんのご用意ができております！　お二人とも、召し上がっていってくださいね。", chara="koyuki_normal", move="fadein")
s.say(GENZO, "バスは九時だ。それまでゆっくりしていきなさい。", chara="genzo_normal", move="fadein")
s.say(MIO, "ねえハヤトくん。わたしたち、いいコンビだと思わない？", chara="mio_smile")
s.say(HAYATO, "……まあ、悪くはないな。")
s.nar("屋敷じゅうの時計が、新しい朝の時を刻み始めた。", se="se_clock")
s.nar("月読の時計　―おわり―", status="end")


# ---------------------------------------------------------------------------------------------
# Writing the file
# ---------------------------------------------------------------------------------------------
STATUS = {
    "isReview": 0,
    "review_mode": 0,
    "version": "1.0.0",
    "share_link": "https://nazotoki.example.com/app",
    "share_msg": "謎解きノベル「月読の時計」で遊んでいます！",
    "stage_count": 0,
    "hint_review": 1,
    "play_time": 0,
    "trap_on": 1,
    "trap_count": 2,
    "trap_count_2nd": 3,
    "trap_time": 1.5,
    "interstitial_count": 2,
    "interstitial_count_2nd": 2,
    "reward_count": 0,
    "review_count": 3,
    "tenjin_stage_id": 1,
    "cpe_stage_id": 3,
    "cpe_section_id": 2,
    "qa_trap_count": 2,
    "question_num": 3,
    "rectangle_on": 1,
    "admob_testAd_on": 1,
    "admob_ratio": 40,
    "admob_ratio_2": 20,
    "admob_ratio_3": 10,
    "adg_ratio": 30,
    "trap_admob_ratio": 50,
    "trap_admob_ratio_2": 20,
    "trap_admob_ratio_3": 0,
    "trap_adg_ratio": 30,
}

TALK_KEYS = ["id", "back_image", "move", "bgm", "se", "character", "speaker", "text", "type",
             "status", "illust", "question", "answer", "hint", "answer_x", "answer_y", "answer_w",
             "answer_h", "answer_image", "jump", "choice_a", "choice_b", "choice_c", "choice_d",
             "choice_e", "choice_f", "choice_a_id", "choice_b_id", "choice_c_id", "choice_d_id",
             "choice_e_id", "choice_f_id", "clue"]
ID_FIELDS = ["jump", "choice_a_id", "choice_b_id", "choice_c_id", "choice_d_id", "choice_e_id",
             "choice_f_id"]


def build_chapters():
    chapters = []
    section_id = 1
    for chapter in story:
        labels = {}
        next_id = 1
        for sec in chapter.sections:
            for t in sec.talks:
                t["id"] = next_id
                if "label" in t:
                    labels[t["label"]] = next_id
                next_id += 1
        out_sections = []
        for sec in chapter.sections:
            talks = []
            for t in sec.talks:
                for f in ID_FIELDS:
                    v = t.get(f, 0)
                    if isinstance(v, str):
                        if v not in labels:
                            sys.exit("unknown label %r in %s" % (v, sec.name))
                        v = labels[v]
                    t[f] = v
                row = {}
                for k in TALK_KEYS:
                    if k in ("illust",) and k not in t:
                        continue  # an absent illust keeps the previous picture
                    if k == "clue" and not t.get("clue"):
                        continue  # only the marked lines carry the key
                    numeric = k in ID_FIELDS or k in ("answer_x", "answer_y", "answer_w", "answer_h")
                    row[k] = t.get(k, 0 if numeric else "")
                talks.append(row)
            out_sections.append({"section_id": section_id, "section_name": sec.name,
                                 "TurnID": section_id, "talk": talks})
            section_id += 1
        chapters.append({"chapter_name": chapter.name, "section": out_sections})
    return chapters


def check(chapters):
    """The rules the story player relies on; a broken rule stops the build of the file."""
    problems = []
    for ci, ch in enumerate(chapters):
        ids = {t["id"] for sec in ch["section"] for t in sec["talk"]}
        for si, sec in enumerate(ch["section"]):
            talks = sec["talk"]
            where = "%s / %s" % (ch["chapter_name"], sec["section_name"])
            if not talks:
                problems.append(where + ": no talks")
                continue
            if not talks[0]["bgm"]:
                problems.append(where + ": the first talk names no music (it would stop)")
            for ti, t in enumerate(talks):
                for f in ID_FIELDS:
                    if t[f] > 0 and t[f] not in ids:
                        problems.append("%s talk %d: %s %d is no talk of the chapter" % (where, ti, f, t[f]))
                if t["type"] == "choice" and ti == 0:
                    problems.append(where + ": a choice cannot open a section")
                if t["type"] == "choice" and not (t["choice_a_id"] and t["choice_b_id"]):
                    problems.append("%s talk %d: a choice needs both ids" % (where, ti))
                if t["status"] == "clear" and ti != len(talks) - 1:
                    problems.append("%s talk %d: a clear must end its section" % (where, ti))
                if t["status"] == "badend" and t["jump"] <= 0:
                    problems.append("%s talk %d: a bad end needs a jump back" % (where, ti))
                if t["type"] == "choice_climax" and t["jump"] > 0:
                    problems.append("%s talk %d: a climax with a jump ignores its choices" % (where, ti))
                if t.get("clue", 0) not in (0, 1):
                    problems.append("%s talk %d: clue must be 0 or 1" % (where, ti))
                if t.get("clue") and (t["type"] == "etoki" or not t["text"]):
                    problems.append("%s talk %d: a clue must be a line with text" % (where, ti))
                if t["type"] == "etoki" and min(t["answer_w"], t["answer_h"]) < MIN_REGION:
                    problems.append("%s talk %d: answer region %dx%d is narrower than a fingertip (%d)"
                                    % (where, ti, t["answer_w"], t["answer_h"], MIN_REGION))
    last = chapters[-1]["section"][-1]["talk"][-1]
    if last["status"] != "end":
        problems.append("the last talk of the story is not the end")
    return problems


def main():
    chapters = build_chapters()
    problems = check(chapters)
    if problems:
        sys.exit("\n".join(problems))
    doc = {
        "data": chapters,
        "data_android": chapters,
        "status": STATUS,
        "status_android": STATUS,
        "trap": [{"avarage": 2.5, "appear": 0.3}],
        "trap_android": [{"avarage": 2.5, "appear": 0.3}],
    }
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "nazotoki.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")
    n = sum(len(s["talk"]) for c in chapters for s in c["section"])
    print("wrote %s: %d chapters, %d sections, %d talks" %
          (path, len(chapters), sum(len(c["section"]) for c in chapters), n))


if __name__ == "__main__":
    main()
