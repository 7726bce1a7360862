<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>BatchSession</name>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Could not lock &quot;%1&quot;:
%2</source>
        <translation>无法加锁“%1”：
%2</translation>
    </message>
    <message>
        <source>Could not unlock &quot;%1&quot;:
%2</source>
        <translation>无法解锁“%1”：
%2</translation>
    </message>
    <message>
        <source>Could not make a self-unlocking program of &quot;%1&quot;:
%2</source>
        <translation>无法为“%1”生成自解锁程序：
%2</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>... and %1 more</source>
        <translation>……以及另外 %1 个</translation>
    </message>
    <message>
        <source>%1 files:
%2</source>
        <translation>%1 个文件：
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in &quot;%2&quot;.</source>
        <translation>“%1”已存在于“%2”中。</translation>
    </message>
    <message>
        <source>Overwrite it, keep both files (the new one gets a numbered name), or skip this file?</source>
        <translation>覆盖它、保留两个文件（新文件使用带编号的名称），还是跳过此文件？</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>覆盖(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Keep both</source>
        <translation>保留两者(&amp;K)</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>跳过(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Apply to all remaining files</source>
        <translation>应用于其余所有文件(&amp;A)</translation>
    </message>
</context>
<context>
    <name>FileBrowser</name>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>主文件夹</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>桌面</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>文档</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>File System</source>
        <translation>文件系统</translation>
    </message>
</context>
<context>
    <name>FolderCommands</name>
    <message>
        <source>... and %1 more</source>
        <translation>……以及另外 %1 个</translation>
    </message>
    <message>
        <source>Some items of the folders were left out or changed on their way:

</source>
        <translation>文件夹中的部分条目被略过，或在处理途中发生了变化：

</translation>
    </message>
</context>
<context>
    <name>KeyBoxOpening</name>
    <message>
        <source>The key box file &quot;%1&quot; is damaged: some of its records cannot be read whole, and what they hold may be missing.</source>
        <translation>密码箱文件“%1”已损坏：部分记录无法完整读取，其中的内容可能已丢失。</translation>
    </message>
    <message>
        <source>The key box cannot be opened.
%1</source>
        <translation>无法打开密码箱。
%1</translation>
    </message>
    <message>
        <source>The password cannot be saved in the key box.
%1</source>
        <translation>无法将密码保存到密码箱。
%1</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Kelvora</source>
        <translation>Kelvora</translation>
    </message>
    <message>
        <source>File not Found</source>
        <translation>找不到文件</translation>
    </message>
    <message>
        <source>Help file not exists</source>
        <translation>帮助文件不存在</translation>
    </message>
    <message>
        <source>Path Error,Temporary directory does not exist!</source>
        <translation>路径错误，临时文件夹不存在！</translation>
    </message>
    <message>
        <source>Backup to the file: </source>
        <translation>已备份到文件：</translation>
    </message>
    <message>
        <source>Select a target directory</source>
        <translation>选择目标文件夹</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be read: %2.</source>
        <translation>无法读取文件夹“%1”：%2。</translation>
    </message>
    <message>
        <source>Reading the folder...</source>
        <translation>正在读取文件夹...</translation>
    </message>
    <message>
        <source>There is no folder &quot;%1&quot;. Correct the path and press Enter, or Esc.</source>
        <translation>没有文件夹“%1”。请更正路径后按回车，或按 Esc。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a folder. Correct the path and press Enter, or Esc.</source>
        <translation>“%1”不是文件夹。请更正路径后按回车，或按 Esc。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a file name.</source>
        <translation>“%1”不能用作文件名。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be renamed to &quot;%2&quot;: %3.</source>
        <translation>无法将“%1”重命名为“%2”：%3。</translation>
    </message>
    <message>
        <source>a file of that name exists already</source>
        <translation>同名文件已存在</translation>
    </message>
    <message>
        <source>Checking the password...</source>
        <translation>正在检查密码...</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>The password of %1, 1 to %2 bytes.</source>
        <translation>%1 的密码，1 到 %2 个字节。</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>确认密码</translation>
    </message>
    <message>
        <source>The same password again, so that a typing error cannot lock files under a password nobody knows.</source>
        <translation>再次输入同一密码，以免输入错误使文件被一个无人知道的密码锁住。</translation>
    </message>
    <message>
        <source>Shows the typed password in clear text.</source>
        <translation>以明文显示输入的密码。</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;:
%2</source>
        <translation>无法读取“%1”：
%2</translation>
    </message>
    <message>
        <source>Encryption is &quot;None&quot; in Settings: the content will be stored WITHOUT encryption. Anyone can read it from the locked file; the password is only asked by Kelvora when unlocking.</source>
        <translation>设置中的加密为“无”：内容将以不加密的方式保存。任何人都能从加锁文件中读取它；只有 Kelvora 在解锁时才会询问密码。</translation>
    </message>
    <message>
        <source>This file&apos;s content is stored without encryption: the password is only asked by Kelvora.</source>
        <translation>此文件的内容未加密保存：只有 Kelvora 会询问密码。</translation>
    </message>
    <message>
        <source>%1, stored without encryption (Encryption &quot;None&quot;)</source>
        <translation>%1，未加密保存（加密为“无”）</translation>
    </message>
    <message>
        <source>the overwriting of &quot;%1&quot; was cut short at %2 % and the file deleted</source>
        <translation>“%1”的覆写在 %2 % 处中断，文件已删除</translation>
    </message>
    <message>
        <source>%1 before it crushed in full</source>
        <translation>此前已完全粉碎 %1</translation>
    </message>
    <message>
        <source>%1 after it crushed in full</source>
        <translation>此后已完全粉碎 %1</translation>
    </message>
    <message>
        <source>%1 after it left alone</source>
        <translation>此后未处理 %1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?</source>
        <translation>“%1”还有 %2 个其他名称（硬链接）共享其内容，它们也会失去内容。仍要粉碎吗？</translation>
    </message>
    <message>
        <source>Overwriting: pass %1 of %2</source>
        <translation>正在覆写：第 %1 遍，共 %2 遍</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>旧密码</translation>
    </message>
    <message>
        <source>Password again</source>
        <translation>再次输入密码</translation>
    </message>
    <message>
        <source>The key box password, 1 to 16 bytes.</source>
        <translation>密码箱的密码，1 到 16 个字节。</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Lists only the items whose names hold this text.</source>
        <translation>只列出名称包含此文本的条目。</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>条目</translation>
    </message>
    <message>
        <source>The names of the notes in the key box; choose one to show its text.</source>
        <translation>密码箱中各条笔记的名称；选择一条以显示其文本。</translation>
    </message>
    <message>
        <source>Note text</source>
        <translation>笔记文本</translation>
    </message>
    <message>
        <source>The text of the chosen item, at most 100 bytes; Save stores it.</source>
        <translation>所选条目的文本，最多 100 个字节；“保存”会存储它。</translation>
    </message>
    <message>
        <source>The text is hidden. Tick &quot;Show text&quot; to see it.</source>
        <translation>文本已隐藏。勾选“显示文本”即可查看。</translation>
    </message>
    <message>
        <source>Show &amp;text</source>
        <translation>显示文本(&amp;T)</translation>
    </message>
    <message>
        <source>Shows or hides the note&apos;s text, for example while the screen is shared.</source>
        <translation>显示或隐藏笔记的文本，例如在共享屏幕时。</translation>
    </message>
    <message>
        <source>Adds a new item and asks its name.</source>
        <translation>添加新条目并询问其名称。</translation>
    </message>
    <message>
        <source>Deletes the chosen item, after asking.</source>
        <translation>询问后删除所选条目。</translation>
    </message>
    <message>
        <source>Stores the note&apos;s text in the key box file.</source>
        <translation>将笔记的文本存入密码箱文件。</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>主页</translation>
    </message>
    <message>
        <source>Opens the user manual in the web browser, or in a window of its own when no browser answers.</source>
        <translation>在网页浏览器中打开用户手册；没有浏览器响应时在单独的窗口中打开。</translation>
    </message>
    <message>
        <source>Kelvora manual</source>
        <translation>Kelvora 手册</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; 后退(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Forward &gt;</source>
        <translation>前进(&amp;F) &gt;</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>目录(&amp;C)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Locked files keep their content unencrypted; anyone can read it with other tools.</source>
        <translation>加锁文件的内容不加密；任何人都能用其他工具读取。</translation>
    </message>
    <message>
        <source>AES-128, the format every Kelvora opens (the default).</source>
        <translation>AES-128，所有 Kelvora 都能打开的格式（默认）。</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.</source>
        <translation>Argon2id 与 ChaCha20-Poly1305，密码最长 1024 字节，可发现篡改；只有 Kelvora 2 能打开。</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>临时文件夹</translation>
    </message>
    <message>
        <source>Where compressed copies are made while files are locked.</source>
        <translation>加锁文件时在此生成压缩副本。</translation>
    </message>
    <message>
        <source>Browse for the temporary file folder</source>
        <translation>浏览选择临时文件夹</translation>
    </message>
    <message>
        <source>Chooses another temporary file folder.</source>
        <translation>选择另一个临时文件夹。</translation>
    </message>
    <message>
        <source>Reset the temporary file folder</source>
        <translation>重置临时文件夹</translation>
    </message>
    <message>
        <source>Goes back to the system&apos;s temporary folder.</source>
        <translation>恢复为系统的临时文件夹。</translation>
    </message>
    <message>
        <source>Key box file</source>
        <translation>密码箱文件</translation>
    </message>
    <message>
        <source>The file that holds the key box of password notes.</source>
        <translation>保存密码笔记密码箱的文件。</translation>
    </message>
    <message>
        <source>Browse for the key box file</source>
        <translation>浏览选择密码箱文件</translation>
    </message>
    <message>
        <source>Chooses another key box file.</source>
        <translation>选择另一个密码箱文件。</translation>
    </message>
    <message>
        <source>Back up the key box file</source>
        <translation>备份密码箱文件</translation>
    </message>
    <message>
        <source>Copies the key box file to a new file; never over another one.</source>
        <translation>将密码箱文件复制到新文件，绝不覆盖其他文件。</translation>
    </message>
    <message>
        <source>Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.</source>
        <translation>询问密码箱的旧密码和新密码；点击“确定”关闭对话框时重写密码箱。</translation>
    </message>
    <message>
        <source>&amp;Crush</source>
        <translation>粉碎(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>跳过(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Try Again</source>
        <translation>重试(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>放弃(&amp;D)</translation>
    </message>
    <message>
        <source>Current step</source>
        <translation>当前步骤</translation>
    </message>
    <message>
        <source>Whole batch</source>
        <translation>整批</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>本批文件</translation>
    </message>
    <message>
        <source>The file in work is selected.</source>
        <translation>正在处理的文件已选中。</translation>
    </message>
    <message>
        <source>Selected file</source>
        <translation>所选文件</translation>
    </message>
    <message>
        <source>Last command</source>
        <translation>上一个命令</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.</source>
        <translation>您的主文件夹、常用文件夹、整个文件系统和已挂载的卷；选择其一即可列出。</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>The folder tree; the folder chosen here is listed in the file list.</source>
        <translation>文件夹树；在此选择的文件夹会列在文件列表中。</translation>
    </message>
    <message>
        <source>Folder path</source>
        <translation>文件夹路径</translation>
    </message>
    <message>
        <source>The folder shown; type a path and press Enter to go there.</source>
        <translation>当前显示的文件夹；输入路径并按回车即可前往。</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from the context menu (Menu key or Shift+F10).</source>
        <translation>所选文件夹中的文件和文件夹。先选择文件，再从工具栏或右键菜单（菜单键或 Shift+F10）中选择命令。</translation>
    </message>
    <message>
        <source>Select a file first, Please</source>
        <translation>请先选择文件</translation>
    </message>
    <message>
        <source>Plase set a password</source>
        <translation>请设置密码</translation>
    </message>
    <message>
        <source>Plase input file&apos;s password</source>
        <translation>请输入文件的密码</translation>
    </message>
    <message>
        <source>password:(Max length:16)</source>
        <translation>密码（最长 16）：</translation>
    </message>
    <message>
        <source>Invoid Length , the length must between 1 and 16</source>
        <translation>长度无效，必须在 1 到 16 之间</translation>
    </message>
    <message>
        <source>Password Error!</source>
        <translation>密码错误！</translation>
    </message>
    <message>
        <source>File format error, is not Kelvora V1.1 files!</source>
        <translation>文件格式错误，不是 Kelvora V1.1 文件！</translation>
    </message>
    <message>
        <source>the file is damaged: its compressed data is cut short or corrupt; nothing was written</source>
        <translation>文件已损坏：其压缩数据被截断或已损坏；未写入任何内容</translation>
    </message>
    <message>
        <source>password Error !</source>
        <translation>密码错误！</translation>
    </message>
    <message>
        <source>Invoid name , the length must between 1 and 20</source>
        <translation>名称无效，长度必须在 1 到 20 之间</translation>
    </message>
    <message>
        <source>exists name </source>
        <translation>名称已存在 </translation>
    </message>
    <message>
        <source>select a item before!</source>
        <translation>请先选择一个条目！</translation>
    </message>
    <message>
        <source>Content is changed,not save?</source>
        <translation>内容已更改，不保存吗？</translation>
    </message>
    <message>
        <source>delete this item,are you sure?</source>
        <translation>确定删除此条目吗？</translation>
    </message>
    <message>
        <source>plase input password!</source>
        <translation>请输入密码！</translation>
    </message>
    <message>
        <source>plase input old password!</source>
        <translation>请输入旧密码！</translation>
    </message>
    <message>
        <source>Old password Error !</source>
        <translation>旧密码错误！</translation>
    </message>
    <message>
        <source>not same!</source>
        <translation>两次输入不一致！</translation>
    </message>
    <message>
        <source>Keybox file have no record, do not need reset</source>
        <translation>密码箱文件中没有记录，无需重置</translation>
    </message>
    <message>
        <source>error,Key box file not exists</source>
        <translation>错误，密码箱文件不存在</translation>
    </message>
    <message>
        <source>Keybox file not exists, please set first</source>
        <translation>密码箱文件不存在，请先设置</translation>
    </message>
    <message>
        <source>Input Password</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>Initialize Password</source>
        <translation>初始化密码</translation>
    </message>
    <message>
        <source>Initialize KEYBOX password</source>
        <translation>初始化密码箱密码</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>Input  password:</source>
        <translation>输入密码：</translation>
    </message>
    <message>
        <source>Input old Password:</source>
        <translation>输入旧密码：</translation>
    </message>
    <message>
        <source>Input password again:</source>
        <translation>再次输入密码：</translation>
    </message>
    <message>
        <source>Delete file,are you sure? Can not be restored!</source>
        <translation>确定删除文件吗？删除后无法恢复！</translation>
    </message>
    <message>
        <source>going</source>
        <translation>进行中</translation>
    </message>
    <message>
        <source>Compressing...</source>
        <translation>正在压缩...</translation>
    </message>
    <message>
        <source>Encrypting...</source>
        <translation>正在加密...</translation>
    </message>
    <message>
        <source>Decrypting...</source>
        <translation>正在解密...</translation>
    </message>
    <message>
        <source>Decompressing...</source>
        <translation>正在解压...</translation>
    </message>
    <message>
        <source>delete Tempfile...</source>
        <translation>正在删除临时文件...</translation>
    </message>
    <message>
        <source>Backup failed: %1: %2</source>
        <translation>备份失败：%1：%2</translation>
    </message>
    <message>
        <source>Backup failed: the file &quot;%1&quot; already exists.</source>
        <translation>备份失败：文件“%1”已存在。</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;</source>
        <translation>无法读取“%1”</translation>
    </message>
    <message>
        <source>cannot write to the folder &quot;%1&quot;</source>
        <translation>无法写入文件夹“%1”</translation>
    </message>
    <message>
        <source>cannot write &quot;%1&quot;</source>
        <translation>无法写入“%1”</translation>
    </message>
    <message>
        <source>cannot create &quot;%1&quot;</source>
        <translation>无法创建“%1”</translation>
    </message>
    <message>
        <source>lock the N folders too, each into one file?</source>
        <translation>也将这 N 个文件夹各自加锁为一个文件吗？</translation>
    </message>
    <message>
        <source>Lock Folder</source>
        <translation>加锁文件夹</translation>
    </message>
    <message>
        <source>Crush Folder</source>
        <translation>粉碎文件夹</translation>
    </message>
    <message>
        <source>Some files in it have other names (hard links) that share their content and would lose it too, among them &quot;%1&quot;. Crush them anyway?</source>
        <translation>其中部分文件还有其他名称（硬链接）共享其内容，它们也会失去内容，其中包括“%1”。仍要粉碎吗？</translation>
    </message>
</context>
<context>
    <name>NewPasswordPanel</name>
    <message>
        <source>very weak</source>
        <translation>非常弱</translation>
    </message>
    <message>
        <source>weak</source>
        <translation>弱</translation>
    </message>
    <message>
        <source>fair</source>
        <translation>中等</translation>
    </message>
    <message>
        <source>strong</source>
        <translation>强</translation>
    </message>
    <message>
        <source>very strong</source>
        <translation>非常强</translation>
    </message>
    <message>
        <source>Password strength</source>
        <translation>密码强度</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>生成(&amp;G)</translation>
    </message>
    <message>
        <source>Make a password from the system&apos;s randomness and put it in both fields</source>
        <translation>用系统随机数生成密码并填入两个输入框</translation>
    </message>
    <message>
        <source>Use &amp;Strong (Encryption 2) for these files</source>
        <translation>对这些文件使用强加密（加密 2）(&amp;S)</translation>
    </message>
    <message>
        <source>Generated:</source>
        <translation>已生成：</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>生成的密码</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Copy the password to the clipboard; it is cleared again after 30 seconds</source>
        <translation>将密码复制到剪贴板；30 秒后自动清除</translation>
    </message>
    <message>
        <source>Strength: nothing typed yet</source>
        <translation>强度：尚未输入</translation>
    </message>
    <message>
        <source>Strength: %1 (about %2 bits)</source>
        <translation>强度：%1（约 %2 位）</translation>
    </message>
    <message>
        <source>Weak for the classic format: it uses at most 16 bytes of the password and checks a guess so fast that billions can be tried a second.</source>
        <translation>对经典格式来说太弱：它最多只使用密码的前 16 个字节，且验证一次猜测极快，每秒可尝试数十亿次。</translation>
    </message>
    <message>
        <source>Strong (Encryption 2) takes long passwords and makes every guess slow.</source>
        <translation>强加密（加密 2）支持长密码，并使每次猜测都很慢。</translation>
    </message>
    <message>
        <source>Press Generate for 16 random characters.</source>
        <translation>按“生成”可得到 16 个随机字符。</translation>
    </message>
    <message>
        <source>Weak: a password this easy to guess protects little. Take a longer one, or press Generate.</source>
        <translation>弱：这么容易猜到的密码几乎起不到保护作用。请换一个更长的，或按“生成”。</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>%1 files</source>
        <translation>%1 个文件</translation>
    </message>
    <message>
        <source>password:(Max length:%1)</source>
        <translation>密码（最长 %1）：</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>确认密码：</translation>
    </message>
    <message>
        <source>&amp;Show password</source>
        <translation>显示密码(&amp;S)</translation>
    </message>
    <message>
        <source>Too long: %1 bytes, at most %2.</source>
        <translation>太长：%1 个字节，最多 %2 个。</translation>
    </message>
    <message>
        <source>The two passwords differ.</source>
        <translation>两次输入的密码不同。</translation>
    </message>
    <message>
        <source>1 to %1 bytes.</source>
        <translation>1 到 %1 个字节。</translation>
    </message>
    <message>
        <source>Save the generated password in the key box as &quot;%1&quot;</source>
        <translation>将生成的密码以“%1”为名保存到密码箱</translation>
    </message>
</context>
<context>
    <name>SettingsCommands</name>
    <message>
        <source>The key box password was not changed: the key box &quot;%1&quot; keeps its old password.
%2</source>
        <translation>密码箱密码未更改：密码箱“%1”仍使用旧密码。
%2</translation>
    </message>
</context>
<context>
    <name>TfrmBox</name>
    <message>
        <source>My Key Box</source>
        <translation>我的密码箱</translation>
    </message>
    <message>
        <source>My Password</source>
        <translation>我的密码</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Password List</source>
        <translation>密码列表</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Copy the note to the clipboard; it is cleared again after 30 seconds</source>
        <translation>将笔记复制到剪贴板；30 秒后自动清除</translation>
    </message>
    <message>
        <source>The item&apos;s text cannot be shown.
%1</source>
        <translation>无法显示该条目的文本。
%1</translation>
    </message>
    <message>
        <source>Plase input item Name</source>
        <translation>请输入条目名称</translation>
    </message>
    <message>
        <source>Item Name:</source>
        <translation>条目名称：</translation>
    </message>
    <message>
        <source>The item cannot be added.
%1</source>
        <translation>无法添加该条目。
%1</translation>
    </message>
    <message>
        <source>The text cannot be saved: the key box file holds no item of that name.</source>
        <translation>无法保存文本：密码箱文件中没有该名称的条目。</translation>
    </message>
    <message>
        <source>The text cannot be saved.
%1</source>
        <translation>无法保存文本。
%1</translation>
    </message>
    <message>
        <source>The item cannot be deleted: the key box file holds no item of that name.</source>
        <translation>无法删除该条目：密码箱文件中没有该名称的条目。</translation>
    </message>
    <message>
        <source>The item cannot be deleted.
%1</source>
        <translation>无法删除该条目。
%1</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Help Info</source>
        <translation>帮助信息</translation>
    </message>
    <message>
        <source>Kelvora  v1.1</source>
        <translation>Kelvora  v1.1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>1 file</source>
        <translation>1 个文件</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 个文件</translation>
    </message>
    <message>
        <source>Cancelled: </source>
        <translation>已取消：</translation>
    </message>
    <message>
        <source> locked</source>
        <translation>已加锁</translation>
    </message>
    <message>
        <source> unlocked</source>
        <translation>已解锁</translation>
    </message>
    <message>
        <source>1 self-unlocking program made</source>
        <translation>已生成 1 个自解锁程序</translation>
    </message>
    <message>
        <source>%1 self-unlocking programs made</source>
        <translation>已生成 %1 个自解锁程序</translation>
    </message>
    <message>
        <source> crushed</source>
        <translation>已粉碎</translation>
    </message>
    <message>
        <source>Stopped: </source>
        <translation>已停止：</translation>
    </message>
    <message>
        <source>%1. Shortcut: %2.</source>
        <translation>%1。快捷键：%2。</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Key Box</source>
        <translation>密码箱</translation>
    </message>
    <message>
        <source>Open the key box of password notes</source>
        <translation>打开保存密码笔记的密码箱</translation>
    </message>
    <message>
        <source>Lock File</source>
        <translation>加锁文件</translation>
    </message>
    <message>
        <source>Lock the selected files with a password</source>
        <translation>用密码为所选文件加锁</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>解锁</translation>
    </message>
    <message>
        <source>Unlock the selected locked files</source>
        <translation>解锁所选的加锁文件</translation>
    </message>
    <message>
        <source>Self Unlock</source>
        <translation>自解锁</translation>
    </message>
    <message>
        <source>Make self-unlocking programs of the selected files</source>
        <translation>为所选文件生成自解锁程序</translation>
    </message>
    <message>
        <source>Crush File</source>
        <translation>粉碎文件</translation>
    </message>
    <message>
        <source>Overwrite the selected files three times and delete them</source>
        <translation>将所选文件覆写三次后删除</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Re-read the file list</source>
        <translation>重新读取文件列表</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Encryption, compression, temporary folder and key box settings</source>
        <translation>加密、压缩、临时文件夹和密码箱的设置</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About Kelvora and its manual</source>
        <translation>关于 Kelvora 及其手册</translation>
    </message>
    <message>
        <source>Files are still being processed. Cancel the work and close Kelvora?</source>
        <translation>仍有文件正在处理。要取消处理并关闭 Kelvora 吗？</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>加锁</translation>
    </message>
    <message>
        <source>Crush</source>
        <translation>粉碎</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>打开所在文件夹</translation>
    </message>
</context>
<context>
    <name>TfrmProcess</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Stop the work after the current block (Esc)</source>
        <translation>在当前数据块之后停止处理（Esc）</translation>
    </message>
    <message>
        <source>File 0 of %1</source>
        <translation>第 0 个文件，共 %1 个</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>第 %1 个文件，共 %2 个</translation>
    </message>
    <message>
        <source>%1/s, %2 left</source>
        <translation>%1/秒，剩余 %2</translation>
    </message>
</context>
<context>
    <name>TfrmPwd</name>
    <message>
        <source>&amp;Show password</source>
        <translation>显示密码(&amp;S)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>TfrmSeting</name>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>加密</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Strong (Kelvora 2 only)</source>
        <translation>强（仅限 Kelvora 2）</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected.
Only Kelvora 2 can open such files and programs; older versions refuse them.</source>
        <translation>Argon2id 与 ChaCha20-Poly1305，密码最长 1024 字节，可发现篡改。
只有 Kelvora 2 能打开此类文件和程序；旧版本会拒绝它们。</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>压缩</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>最快</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>临时文件夹</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Key Box File</source>
        <translation>密码箱文件</translation>
    </message>
    <message>
        <source>Backup...</source>
        <translation>备份...</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Delete original file after extracting</source>
        <translation>解压后删除原文件</translation>
    </message>
    <message>
        <source>Reset key box password...</source>
        <translation>重置密码箱密码...</translation>
    </message>
    <message>
        <source>Self-unlocking programs</source>
        <translation>自解锁程序</translation>
    </message>
    <message>
        <source>Make programs for:</source>
        <translation>生成程序用于：</translation>
    </message>
    <message>
        <source>Linux (.run)</source>
        <translation>Linux (.run)</translation>
    </message>
    <message>
        <source>Windows (.exe)</source>
        <translation>Windows (.exe)</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>无法保存设置。
%1</translation>
    </message>
    <message>
        <source>The key box file could not be read.
%1</source>
        <translation>无法读取密码箱文件。
%1</translation>
    </message>
    <message>
        <source>This key box is a strong key box already.</source>
        <translation>此密码箱已经是强密码箱。</translation>
    </message>
    <message>
        <source>Checking it turns this key box into a strong one, after asking its password.</source>
        <translation>勾选后，将在询问密码后把此密码箱转换为强密码箱。</translation>
    </message>
    <message>
        <source>A new key box is made strong.</source>
        <translation>新建的密码箱将是强密码箱。</translation>
    </message>
    <message>
        <source>Make the key box strong</source>
        <translation>将密码箱转换为强密码箱</translation>
    </message>
    <message>
        <source>The key box could not be made strong.
%1</source>
        <translation>无法将密码箱转换为强密码箱。
%1</translation>
    </message>
    <message>
        <source>The key box is a strong key box now. Notes kept: %1</source>
        <translation>密码箱现在是强密码箱。保留的笔记：%1</translation>
    </message>
    <message>
        <source>Strong key box</source>
        <translation>强密码箱</translation>
    </message>
    <message>
        <source>Every note, names included, is encrypted with a key made from the password by Argon2id. Slower to open; older Kelvora versions cannot open it.</source>
        <translation>每条笔记（包括名称）都用 Argon2id 从密码生成的密钥加密。打开较慢；旧版 Kelvora 无法打开。</translation>
    </message>
</context>
</TS>
